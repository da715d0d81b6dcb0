// Fixed-width stored texts as their readers use them and as the screens show them, and letter case
// the way the door has always compared keys and names: a to z only, so bytes of the PC character
// set above 127 never change, whatever the locale.
#pragma once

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
