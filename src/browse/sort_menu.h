// The sort options menu the viewer and the condensed listing open with: a boxed menu, or the
// SORT scene and one key for a RIP caller. Also which index file each browse order reads.
#pragma once

#include "screens/screen_context.h"

namespace brelk {

// The menu's answers.
enum class SortChoice { kName = 1, kPhone = 2, kBaud = 3, kReturn = 5 };

// Asks the caller for a browse order. A RIP caller answers with B, N or M (any other key
// returns); the menu's escape counts as a return.
SortChoice SortOptionsMenu(ScreenContext& ctx);

// NAMES.NDX, PHONE.NDX or MBAUD.NDX; null for kReturn.
const char* SortIndexFileName(SortChoice choice);

}  // namespace brelk
