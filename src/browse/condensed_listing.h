// The condensed listing of the main menu: the BBS list as a table of 17 lines a page, in the
// order the caller picks, and any entry opened on the form by its record number (zoom).
#pragma once

#include <cstdint>

#include "screens/screen_context.h"

namespace brelk {

void CondensedListing(ScreenContext& ctx);

// The page's new top after an upper-cased key (N, P, L, F; anything else keeps it), for a list
// of count entries: moves by 15 so two lines stay in view, and never leaves the last page short
// when a full one fits.
std::int32_t ListingTop(std::int32_t top, int key, std::int32_t count);

}  // namespace brelk
