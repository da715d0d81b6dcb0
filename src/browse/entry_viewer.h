// The entry viewer of the main menu: the BBS list one entry at a time on the full form, in the
// order the caller picks, with next, previous, first, last, jump, redraw and quit.
#pragma once

#include <cstdint>

#include "screens/screen_context.h"

namespace brelk {

void ViewEntries(ScreenContext& ctx);

// What a viewer key does to the position (1 .. count): N, P, F, L move without wrapping; any
// other key leaves it. key is the upper-cased code with an extended key's sign removed.
std::int32_t ViewerPosition(std::int32_t position, int key, std::int32_t count);

}  // namespace brelk
