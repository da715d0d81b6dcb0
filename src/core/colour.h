// The sixteen PC text colours by name, the PC attribute byte they make, and the one map between
// PC colour order (blue first: 0 black, 1 blue, 2 green, 3 cyan, 4 red ...) and ANSI colour order
// (red first: ESC [3n m). The map is its own inverse.
#pragma once

#include <array>
#include <cstdint>

namespace brelk {

// Foreground 0-15 (8-15 bright), background 0-7.
enum class PcColour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15,
};

constexpr int ColourNumber(PcColour c) { return static_cast<int>(c); }

// PC colour n (0-7) is ANSI colour kPcToAnsi[n], and ANSI colour n is PC colour kPcToAnsi[n].
inline constexpr std::array<std::uint8_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int PcToAnsi(int pc) { return kPcToAnsi[static_cast<std::size_t>(pc & 7)]; }
constexpr int AnsiToPc(int ansi) { return kPcToAnsi[static_cast<std::size_t>(ansi & 7)]; }

// The PC text-mode attribute byte: foreground in bits 0-3, background in bits 4-6 (bit 7 blink).
constexpr std::uint8_t Attribute(PcColour fg, PcColour bg) {
  return static_cast<std::uint8_t>((static_cast<int>(fg) & 0x0F) | ((static_cast<int>(bg) & 0x07) << 4));
}

}  // namespace brelk
