// The menu engine: prepares the box lines once, draws them (again on Ctrl-R) and runs the key
// loop until Enter, a hot key or "~". Box characters are PC character-set codes (CP437).
#include "screens/menu_engine.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

#include "terminal/display_helpers.h"

namespace brelk {
namespace {

// CP437 glyphs of the box.
constexpr char kUpperHalfBlock = static_cast<char>(223);
constexpr char kDoubleHorizontal = static_cast<char>(205);
constexpr char kSingleHorizontal = static_cast<char>(196);
constexpr char kLightShade = static_cast<char>(176);

// Pointer shapes in the order Ctrl-C cycles through them.
constexpr std::uint8_t kTriangle = 16, kDoubleAngle = 175, kGreaterThan = 62;

constexpr std::uint8_t NextPointer(std::uint8_t p) {
  return p == kTriangle ? kDoubleAngle : p == kDoubleAngle ? kGreaterThan : kTriangle;
}

// ANSI colour numbers (ESC[3xm / ESC[4xm order), the indexes of the sequence table.
constexpr int kAnsiBlack = 0, kAnsiRed = 1, kAnsiYellow = 3, kAnsiBlue = 4, kAnsiCyan = 6, kAnsiWhite = 7;
// The key reader's code -99 stands for "R" in a menu.
constexpr int kMenuRedrawAlias = -99;

// One run of a menu: the description's items in their display form and the box lines built
// from them once, and the pointer's place and shape.
struct OpenMenu {
  OpenMenu(Terminal& t, const MenuDescription& d)
      : terminal(t), col(d.at.col), topRow(d.at.row), n(static_cast<int>(d.items.size())), menu(d) {}

  Terminal& terminal;
  int col;
  int topRow;
  int n;
  const MenuDescription& menu;
  int width = kMenuMinWidth;
  std::vector<std::string> hotKeys;  // index 1..n, empty for an item without "&"
  std::vector<std::string> lines;    // index 1..n+5
  int current = 1;
  int previous = 1;
  std::uint8_t pointer = kTriangle;

  const AnsiTable& ansi() const { return terminal.Ansi(); }
  int Inner() const { return width + 4; }
  std::string_view Item(int i) const { return menu.items[static_cast<std::size_t>(i - 1)]; }
  // A position outside 1..n (a starting choice beyond the list) is never a separator.
  bool IsSeparator(int i) const { return i >= 1 && i <= n && Item(i).empty(); }

  void Prepare();
  void Draw();
  void DrawPointer();
  void MoveDown();
  void MoveUp();
  bool HotKeyChoice(int code, int& result) const;
  void Erase();
};

void OpenMenu::Prepare() {
  hotKeys.assign(static_cast<std::size_t>(n) + 1, std::string());
  std::vector<std::string> shown(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    const std::string_view item = Item(i);
    std::string& display = shown[static_cast<std::size_t>(i)];
    display = item;
    // The width is measured on the text as written, "&" counted.
    if (static_cast<int>(item.size()) > width) width = static_cast<int>(item.size());
    const std::size_t p = item.find('&');
    if (p == std::string_view::npos) continue;
    const std::string key(item.substr(p + 1, 1));
    hotKeys[static_cast<std::size_t>(i)] = key;
    const std::string_view rest = p + 2 <= item.size() ? item.substr(p + 2) : std::string_view();
    display = std::string(item.substr(0, p)) + ansi().ansiFg[kAnsiRed] + key + ansi().ansiFg[kAnsiWhite] + std::string(rest);
  }

  const int w = Inner();
  lines.assign(static_cast<std::size_t>(n) + 6, std::string());
  lines[1] = ansi().ansiBold + ansi().ansiFg[kAnsiCyan] + std::string(static_cast<std::size_t>(w), kUpperHalfBlock);
  lines[2] = ansi().ansiBold + ansi().ansiFg[kAnsiYellow] + CenterText(menu.title, w);
  lines[3] = ansi().ansiFg[kAnsiBlack] + std::string(static_cast<std::size_t>(w), kDoubleHorizontal);
  const int left = (width - 16) / 2;
  const int right = width - 16 - left;
  lines[4] = terminal.ColourSequence(PcColour::kLightGreen, PcColour::kBlue) + std::string(static_cast<std::size_t>(left), ' ') +
             "^C=Cursor  ^R=Redraw" + std::string(static_cast<std::size_t>(right), ' ');
  for (int i = 1; i <= n; ++i) {
    const std::string& item = shown[static_cast<std::size_t>(i)];
    std::string& line = lines[static_cast<std::size_t>(4 + i)];
    if (item.empty()) {
      line = ansi().ansiFg[kAnsiBlack] + "  " + std::string(static_cast<std::size_t>(width), kSingleHorizontal) + "  ";
    } else {
      line = ansi().ansiBold + ansi().ansiFg[kAnsiWhite] + "  " + PadField(item, width) + "  ";
    }
  }
  lines[static_cast<std::size_t>(n) + 5] = std::string(static_cast<std::size_t>(w), ' ');
}

void OpenMenu::Draw() {
  const AnsiTable& a = ansi();
  const std::string shadow = a.ansiReset + a.ansiBold + a.ansiFg[kAnsiBlack];
  for (int j = 1; j <= n + 5; ++j) {
    terminal.TerminalGotoXY(Pos{col, topRow + j - 1});
    std::string out = j == 1 ? a.ansiReset + " " : shadow + kLightShade;
    out += a.ansiReset + a.ansiBg[kAnsiBlue] + lines[static_cast<std::size_t>(j)];
    if (menu.style == MenuStyle::kClearAround) out += a.ansiReset + a.ansiClearEol;
    terminal.TerminalWrite(out);
  }
  terminal.TerminalGotoXY(Pos{col, topRow + n + 5});
  terminal.TerminalWrite(shadow + std::string(static_cast<std::size_t>(Inner()), kLightShade));
  if (menu.style == MenuStyle::kClearAround) {
    terminal.TerminalWrite(a.ansiReset + a.ansiClearEol);
    // The row just below the shadow is left as it is; the clearing starts one row further.
    for (int row = topRow + n + 7; row <= 23; ++row) {
      terminal.TerminalGotoXY(Pos{1, row});
      terminal.TerminalWrite(a.ansiClearEol);
    }
  }
  current = menu.startItem > 0 ? menu.startItem : 1;
  previous = current;
  pointer = kTriangle;
}

void OpenMenu::DrawPointer() {
  if (n <= 0) return;
  terminal.TerminalWrite(ansi().ansiBg[kAnsiBlue] + ansi().ansiBold);
  if (previous != current) {
    terminal.TerminalGotoXY(Pos{col + 2, topRow + 3 + previous});
    terminal.TerminalWrite(" ");
  }
  terminal.TerminalGotoXY(Pos{col + 2, topRow + 3 + current});
  terminal.TerminalWrite(ansi().ansiFg[kAnsiRed] + static_cast<char>(pointer));
}

// One separator at most is skipped per step: menus never have two in a row, nor one at both
// ends, so a step always lands on an item. (Only the starting choice may lie past the list.)
void OpenMenu::MoveDown() {
  previous = current;
  if (current < n) {
    ++current;
    if (IsSeparator(current)) ++current;
  } else {
    current = IsSeparator(1) ? 2 : 1;
  }
  assert(n <= 0 || (current >= 1 && current <= n && !IsSeparator(current)));
}

void OpenMenu::MoveUp() {
  previous = current;
  if (current > 1) {
    --current;
    if (IsSeparator(current)) --current;
  } else {
    current = IsSeparator(n) ? n - 1 : n;
  }
  assert(n <= 0 || (current >= 1 && current <= n && !IsSeparator(current)));
}

// The key is upper-cased by the key reader; hot keys are compared upper-cased as well, so an
// item written with a lower-case hot key answers to either case too.
bool OpenMenu::HotKeyChoice(int code, int& result) const {
  if (code > 255) return false;
  const char c = static_cast<char>(code);
  const char upper = UpperAscii(c);
  for (int i = 1; i <= n; ++i) {
    const std::string& hot = hotKeys[static_cast<std::size_t>(i)];
    if (!hot.empty() && UpperAscii(hot[0]) == upper) {
      result = i;
      return true;
    }
  }
  if (c == '~') {
    result = kMenuEscape;
    return true;
  }
  return false;
}

void OpenMenu::Erase() {
  terminal.TerminalWrite(ansi().ansiReset);
  const std::string blanks(static_cast<std::size_t>(width) + 7, ' ');
  for (int row = topRow; row <= topRow + n + 5; ++row) {
    terminal.TerminalGotoXY(Pos{col, row});
    terminal.TerminalWrite(blanks);
  }
}

}  // namespace

int DoMenu(ScreenContext& ctx, const MenuDescription& description) {
  MenuPointer left;
  return DoMenu(ctx, description, left);
}

int DoMenu(ScreenContext& ctx, const MenuDescription& description, MenuPointer& left) {
  CallState& state = ctx.state;
  const std::string savedLabel = state.procedureLabel;
  state.procedureLabel = "Do Menu " + std::to_string(description.items.size()) + " " + std::string(description.title);

  OpenMenu menu(ctx.terminal, description);
  menu.Prepare();
  menu.Draw();

  int result = 0;
  for (;;) {
    menu.DrawPointer();
    int k = ctx.keys.GetKey(KeyCase::kUpper);
    if (k == kMenuRedrawAlias) k = 'R';
    if (k == key::kCtrlR) {
      if (description.drawUnder) description.drawUnder();
      menu.Draw();
    } else if (k == key::kCtrlC) {
      menu.pointer = NextPointer(menu.pointer);
    } else if (key::IsDown(k) || k == '2') {
      menu.MoveDown();
    } else if (key::IsUp(k) || k == '8') {
      menu.MoveUp();
    } else if (k == key::kEnter) {
      result = menu.current;
      break;
    } else if (k > 0 && menu.HotKeyChoice(k, result)) {
      break;
    }
  }

  state.procedureLabel = savedLabel;
  left = MenuPointer{menu.current, menu.pointer};
  if (description.style == MenuStyle::kEraseAfter) menu.Erase();
  return result;
}

void DrawMenu(ScreenContext& ctx, const MenuDescription& description, const MenuPointer& pointer) {
  OpenMenu menu(ctx.terminal, description);
  menu.Prepare();
  menu.Draw();
  menu.current = menu.previous = pointer.item;
  menu.pointer = pointer.shape;
  menu.DrawPointer();
}

std::string CenterText(std::string_view text, int w) {
  const int length = static_cast<int>(text.size());
  const int pad = length < w ? (w - length) / 2 : 0;
  std::string result = std::string(static_cast<std::size_t>(pad), ' ');
  result += text;
  result += std::string(static_cast<std::size_t>(pad), ' ');
  if (static_cast<int>(result.size()) != w) result = PadField(result, w);
  return result;
}

std::string ZeroPad(long n, int digits) {
  std::string zeros;
  long long power = 1;
  for (int k = 1; k < digits; ++k) {
    // Once 10^k no longer fits it is certainly greater than n.
    if (power <= std::numeric_limits<long long>::max() / 10) power *= 10;
    else power = std::numeric_limits<long long>::max();
    if (power > n) zeros += '0';
  }
  return zeros + std::to_string(n);
}

}  // namespace brelk
