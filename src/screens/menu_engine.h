// The boxed highlight-bar menu of every text-mode menu in a call (main menu, sort options):
// the box with its shadow, title and key-help line, the pointer, hot keys, arrow and digit
// keys; and the two small text helpers it shares with other screens, CenterText and ZeroPad.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/position.h"
#include "screens/screen_context.h"

namespace brelk {

enum class MenuStyle {
  kBoxOnly = 1,      // leaves the rest of the screen alone
  kEraseAfter = 2,   // blanks the menu area before returning
  kClearAround = 3,  // clears each row right of the box and the rows below
};

// DoMenu's answer when the caller pressed "~".
inline constexpr int kMenuEscape = -1;

// The smallest item text width; the box's inner width is the item width plus 4.
inline constexpr int kMenuMinWidth = 29;

// A menu as its screen describes it. The engine only reads it, so a screen keeps its items in a
// constant table.
struct MenuDescription {
  // Column of the left shadow (the box starts one column to the right) and row of the box's
  // first line.
  Pos at;
  std::string_view title;
  // Items 1 to n in order; an empty item is a separator. The character after an item's first
  // "&" is its hot key, shown in red without the "&".
  std::span<const std::string_view> items;
  MenuStyle style = MenuStyle::kBoxOnly;
  // The item the pointer starts on; a value not above 0 means item 1.
  int startItem = 0;
  // What the box stands on, drawn again before the box at every redraw (Ctrl-R, or the end of a
  // sysop chat over the menu), so the whole screen comes back: the main menu's cleared screen
  // with its title, the main menu under the sort options. Empty: the box is drawn again alone.
  std::function<void()> drawUnder = {};
};

// Where a menu's pointer stood when DoMenu returned, and its shape (Ctrl-C changes it): a screen
// opened over the menu draws it again as the caller last saw it.
struct MenuPointer {
  int item = 1;
  std::uint8_t shape = 16;  // the triangle
};

// Draws the menu and runs it until a choice is made; returns the chosen item's number, or
// kMenuEscape when the caller pressed "~". While the menu is up, state.procedureLabel reads
// "Do Menu <n> <title>"; the earlier label is put back when the menu returns normally (a failure
// keeps the menu's label for the error log).
int DoMenu(ScreenContext& ctx, const MenuDescription& menu);
// The same, telling where the pointer was left.
int DoMenu(ScreenContext& ctx, const MenuDescription& menu, MenuPointer& left);

// The box drawn again as DoMenu left it, pointer included (not what lies under it, nor the
// erasing of a kEraseAfter menu).
void DrawMenu(ScreenContext& ctx, const MenuDescription& menu, const MenuPointer& pointer);

// text centred in w columns: (w - length) / 2 blanks either side, then PadField to exactly w
// when the difference is odd; a text longer than w is cut to w.
std::string CenterText(std::string_view text, int w);

// The decimal digits of n with leading zeros up to `digits` digits: ZeroPad(7, 3) = "007",
// ZeroPad(123, 2) = "123".
std::string ZeroPad(long n, int digits);

}  // namespace brelk
