// The colour-code printer (display strings with "^", "`", "~" and "|" highlight markers) and the
// text helpers the screens share: field padding and cleaning, name capitals, the pause prompt.
#include "terminal/display_helpers.h"

#include <array>

namespace brelk {

namespace {
struct Marker {
  char byte;
  std::size_t ansiColour;  // index into ansiFg, always shown bright
};
// Bright red, bright green, bright yellow, bright cyan.
constexpr std::array<Marker, 4> kMarkers = {{{'^', 1}, {'`', 2}, {'~', 3}, {'|', 6}}};

int MarkerIndex(char c) {
  for (std::size_t i = 0; i < kMarkers.size(); ++i)
    if (kMarkers[i].byte == c) return static_cast<int>(i);
  return -1;
}

}  // namespace

void ColourPrint(Terminal& terminal, std::string_view text, Pos& at, PcColour fg, PcColour bg) {
  const AnsiTable& ansi = terminal.Ansi();
  const std::string base = terminal.ColourSequence(fg, bg);
  int visible = static_cast<int>(text.size());

  // base goes out twice at the start: once as the line's colour and once in front of the text.
  std::string out = base + base;
  std::array<bool, kMarkers.size()> on{};
  for (char c : text) {
    const int m = MarkerIndex(c);
    if (m < 0) {
      out += c;
      continue;
    }
    --visible;
    const auto i = static_cast<std::size_t>(m);
    on[i] = !on[i];
    // A marker left on at the end stays in force for whatever is printed next.
    out += on[i] ? ansi.ansiBold + ansi.ansiFg[kMarkers[i].ansiColour] : base;
  }

  if (at.col == 0) at.col = 40 - visible / 2;
  terminal.TerminalGotoXY(at);
  terminal.TerminalWrite(out);
}

std::string PadField(std::string_view text, int width) {
  std::size_t escapes = 0;
  for (char c : text) escapes += c == '\x1b';
  // Each ESC stands for a five-byte colour sequence that takes no room on the screen.
  const long long keep = static_cast<long long>(width) + 5 * static_cast<long long>(escapes);
  if (keep <= 0) return std::string();
  std::string out(text.substr(0, static_cast<std::size_t>(keep)));
  out.resize(static_cast<std::size_t>(keep), ' ');
  return out;
}

void PausePrompt(KeyReader& keys, const ScreenRedraw& redrawAbove) {
  Terminal& terminal = keys.terminal();
  const std::string blank(60, ' ');
  auto drawPrompt = [&] {
    terminal.TerminalGotoXY(Pos{10, 23});
    terminal.TerminalWrite(blank);
    ColourPrintAt(terminal, "Press [^ENTER^] to Continue", Pos{0, 23}, PcColour::kLightGreen, PcColour::kBlack);
  };
  drawPrompt();
  const ScreenRedraw redraw = [&] {
    redrawAbove();
    drawPrompt();
  };
  while (GetKeyRedrawing(keys, KeyCase::kAsTyped, redraw) != key::kEnter) {
  }
  terminal.TerminalGotoXY(Pos{10, 23});
  terminal.TerminalWrite(blank);
}

void MessageUntilEnter(KeyReader& keys, ScreenClearer& clearer, std::string_view text) {
  auto draw = [&] {
    clearer.ClearScreenWithHeader(false);
    ColourPrintAt(keys.terminal(), text, Pos{0, 13}, PcColour::kLightRed, PcColour::kBlack);
  };
  draw();
  PausePrompt(keys, draw);
}

}  // namespace brelk
