// The sort options menu: five items at column 42, row 11 (the fourth a separator), started on
// the first; the RIP caller's scene keys map the same way.
#include "browse/sort_menu.h"

#include <array>
#include <string_view>

#include "database/index_files.h"
#include "screens/menu_engine.h"
#include "terminal/redraw_input.h"
#include "terminal/rip_graphics.h"

namespace brelk {

SortChoice SortOptionsMenu(ScreenContext& ctx) {
  if (ctx.state.caller.rip) {
    const ScreenRedraw sendScene = [&ctx] { SendRipScene(ctx.keys, "SORT", ctx.clearer); };
    sendScene();
    switch (GetKeyRedrawing(ctx.keys, KeyCase::kUpper, sendScene)) {
      case 'B': return SortChoice::kName;
      case 'N': return SortChoice::kPhone;
      case 'M': return SortChoice::kBaud;
      default: return SortChoice::kReturn;
    }
  }
  static constexpr std::array<std::string_view, 5> kItems{"&BBS Name", "&Node1 Phone Number", "&Maximum Baud Rate", "",
                                                         "&Return to Main Menu"};
  // The box stands on the main menu, which a redraw brings back under it.
  const int choice = DoMenu(ctx, MenuDescription{.at = Pos{42, 11},
                                                 .title = "Sort Options",
                                                 .items = kItems,
                                                 .style = MenuStyle::kBoxOnly,
                                                 .startItem = 1,
                                                 .drawUnder = ctx.drawScreenUnder});
  switch (choice) {
    case 1: return SortChoice::kName;
    case 2: return SortChoice::kPhone;
    case 3: return SortChoice::kBaud;
    default: return SortChoice::kReturn;  // item 5, or "~"
  }
}

const char* SortIndexFileName(SortChoice choice) {
  switch (choice) {
    case SortChoice::kName: return kNamesIndexFileName;
    case SortChoice::kPhone: return kPhoneIndexFileName;
    case SortChoice::kBaud: return kBaudIndexFileName;
    case SortChoice::kReturn: break;
  }
  return nullptr;
}

}  // namespace brelk
