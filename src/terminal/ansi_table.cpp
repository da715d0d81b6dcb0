// The ANSI sequence table and the colour-pair rule built on it (PC colours to ANSI ones through
// the map of core/colour.h).
#include "terminal/ansi_table.h"

#include "core/colour.h"

namespace brelk {

namespace {
constexpr char kEsc = '\x1b';

std::string Sgr(int n) { return std::string(1, kEsc) + "[" + std::to_string(n) + "m"; }
}  // namespace

void AnsiTable::Fill(std::string_view graphicsText) {
  // Byte-wise text comparison, as the drop-file reader leaves "1", "0" or "": anything that
  // sorts at or above "1" ("1", "2", "ANSI") selects the sequences.
  const bool ansi = graphicsText >= std::string_view("1");
  ansiReset = ansi ? Sgr(0) : std::string();
  ansiBold = ansi ? Sgr(1) : std::string();
  ansiClearEol = ansi ? std::string(1, kEsc) + "[K" : std::string();
  for (int i = 0; i < 8; ++i) {
    ansiFg[static_cast<std::size_t>(i)] = ansi ? Sgr(30 + i) : std::string();
    ansiBg[static_cast<std::size_t>(i)] = ansi ? Sgr(40 + i) : std::string();
  }
}

std::string ColourSequence(const AnsiTable& table, int fg, int bg) {
  std::string out;
  if (bg >= 0 && bg <= 7) out += table.ansiBg[static_cast<std::size_t>(PcToAnsi(bg))];
  // No reset before a dim colour: a bright attribute sent earlier stays in force, on the
  // caller's terminal and on the local screen alike.
  if (fg >= 8 && fg <= 15) {
    out += table.ansiBold;
    fg -= 8;
  }
  if (fg >= 0 && fg <= 7) out += table.ansiFg[static_cast<std::size_t>(PcToAnsi(fg))];
  return out;
}

}  // namespace brelk
