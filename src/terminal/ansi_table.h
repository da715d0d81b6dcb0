// The program's table of ANSI sequences. Every entry is empty for a plain-text caller, so screens
// concatenate entries without testing the emulation mode.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brelk {

struct AnsiTable {
  std::string ansiReset;     // ESC [0m
  std::string ansiBold;      // ESC [1m
  std::string ansiClearEol;  // ESC [K
  std::array<std::string, 8> ansiFg;  // ESC [30m .. ESC [37m, ANSI colour order
  std::array<std::string, 8> ansiBg;  // ESC [40m .. ESC [47m

  // Fills the table when graphicsText compares byte-wise >= "1"; otherwise empties it.
  void Fill(std::string_view graphicsText);
};

// ColourSequence(fg 0-15, bg 0-7): the background part, then the foreground part (ansiBold first
// for 8-15). Out-of-range numbers give an empty part.
std::string ColourSequence(const AnsiTable& table, int fg, int bg);

}  // namespace brelk
