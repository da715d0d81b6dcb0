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

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

void ColourPrint(Terminal& terminal, std::string_view text, int& col, int row, int fg, int bg) {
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

  if (col == 0) col = 40 - visible / 2;
  terminal.TerminalGotoXY(row, col);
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

std::string CleanField(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = ' ';
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

std::string NameCase(std::string_view name) {
  std::string out(name);
  if (out.empty()) return out;
  for (char& c : out) c = LowerAscii(c);
  out[0] = UpperAscii(out[0]);
  // Positions counted from 1 as the name's own text does: a separator in the first place
  // capitalises the second too ("'anna" gives "'Anna").
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    const char c = out[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') out[i + 1] = UpperAscii(out[i + 1]);
  }
  return out;
}

std::string FieldText(std::string_view stored) {
  std::string text(stored);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return TrimRight(text);
}

std::string TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

void PausePrompt(KeyReader& keys) {
  Terminal& terminal = keys.terminal();
  const std::string blank(60, ' ');
  terminal.TerminalGotoXY(23, 10);
  terminal.TerminalWrite(blank);
  ColourPrintAt(terminal, "Press [^ENTER^] to Continue", 0, 23, 10, 0);
  while (keys.GetKey(0) != key::kEnter) {
  }
  terminal.TerminalGotoXY(23, 10);
  terminal.TerminalWrite(blank);
}

}  // namespace brelk
