// Fixed-width stored texts as their readers use them and as the screens show them, letter case
// the way the door has always compared keys and names (a to z only, whatever the locale), and the
// wider letter case of the two searches, which also pairs CP437's accented capitals.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brelk {

// NUL bytes become blanks, then blanks are trimmed at both ends.
std::string CleanField(std::string_view text);
// A stored settings text as its readers use it: NUL bytes (a field never edited) are blanks,
// trailing blanks removed.
std::string FieldText(std::string_view stored);
// Lower case with a capital at the start and after each of "' -.".
std::string NameCase(std::string_view name);
// Letter case of a to z only, as the door has always compared keys and names: bytes of the PC
// character set above 127 never change, whatever the locale.
char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// CP437's accented letters that have a capital in CP437 too, and that capital: c-cedilla,
// u-umlaut, e-acute, a-umlaut, a-ring, ae, o-umlaut and n-tilde. The other accented small letters
// (a-circumflex, a-grave, the e, i, o and u forms, y-umlaut, the acute a i o u) have none. The
// Greek row's sigma and phi pairs (E4/E5, E8/ED) are left out: those bytes are CP437's
// mathematical signs (sum, standard deviation, empty set), not a Greek alphabet.
struct CasePair {
  unsigned char lower, upper;
};
inline constexpr std::array<CasePair, 8> kCp437AccentedPairs{{
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
}};

// Letter case for the text search and the lookup by name only: a to z and the pairs above, so
// that a name with accents typed in capitals (which only a UTF-8 caller can type) finds it stored
// in small letters, and the other way round. Every other byte stays itself. Nothing else folds
// this way: index keys sort by byte code, the owner check compares exact bytes, and keys and
// menus keep UpperAscii.
inline constexpr std::array<char, 256> kUpperForSearch = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
  for (const CasePair p : kCp437AccentedPairs) t[p.lower] = static_cast<char>(p.upper);
  return t;
}();
// The way back, for finding a byte in either case: each capital's small letter.
inline constexpr std::array<char, 256> kLowerForSearch = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  for (const CasePair p : kCp437AccentedPairs) t[p.upper] = static_cast<char>(p.lower);
  return t;
}();
constexpr char UpperForSearch(char c) { return kUpperForSearch[static_cast<unsigned char>(c)]; }
constexpr char LowerForSearch(char c) { return kLowerForSearch[static_cast<unsigned char>(c)]; }
std::string UpperForSearch(std::string_view text);
// Trailing blanks removed (the settings' RTRIM).
std::string TrimRight(std::string_view text);

// A stored byte as the screens and the list files show it. BRELK.DAT may have been written by
// another program, and a raw control byte would act on the caller's terminal and on the local
// interpreter (ESC starts a sequence that clears the screen or asks for a cursor report, BEL
// rings, ENQ asks for an answerback), so every byte below 32 and 127 shows as "?". A zero byte
// is never-written padding and shows as a blank. Bytes 128-255 are CP437 glyphs and pass as they
// are (0x9B is the cent sign here, not the 8-bit CSI).
constexpr char ShownByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b == 0) return ' ';
  return b < 32 || b == 127 ? '?' : c;
}
// Every byte of text through ShownByte: for drawing only, never for what is stored or compared.
std::string ShownText(std::string_view text);

}  // namespace brelk
