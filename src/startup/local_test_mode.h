// Local test mode: offered at the console when the command line names no node; a short dialogue
// fills the caller record with a test caller on no serial port.
#pragma once

#include "platform/platform.h"
#include "core/call_state.h"

namespace brelk {

// Asks the sysop; false when declined (or the door is told to end while asking). The caller
// needs a console to answer on.
bool OfferLocalTestMode(Platform& platform, CallerRecord& caller);

}  // namespace brelk
