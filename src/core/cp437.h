// Code page 437, the PC's character set, as Unicode: the glyph the PC text screen shows for each
// byte (the control bytes 1-31 and 127 included, as the smiley for 1), and the way back for
// text typed or written in Unicode, with the typewriter forms of the punctuation CP437 lacks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::cp437 {

// The glyph of byte b on a PC text screen; byte 0 shows as a blank.
char32_t ToUnicode(std::uint8_t b);
// The byte whose glyph is cp (printable ASCII and 128-255 only; control glyphs are not taken
// back, since typing them means nothing to the door).
std::optional<std::uint8_t> FromUnicode(char32_t cp);

// A character as CP437 text: none, one or (the ellipsis) three bytes.
struct Spelling {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
  std::string_view View() const& { return std::string_view(bytes.data(), length); }
  // The bytes live in the Spelling: a view of a temporary would dangle (as in a range-for over
  // Feed(b).View()).
  std::string_view View() const&& = delete;
  bool operator==(const Spelling&) const = default;
};
// How a character typed or written in Unicode is kept in CP437 text. Typographic punctuation
// that CP437 lacks takes the form a typewriter gives it: dashes and the minus sign "-", curly
// and low single quotes and the prime "'", their double forms '"', the single angle quotes "<"
// and ">", the ellipsis "...", and the fixed-width and no-break spaces a blank (U+00A0 too,
// though CP437 has it as 255: the key reader drops 255 as line noise). Anything else is its
// FromUnicode byte, or nothing.
Spelling SpellingOf(char32_t cp);

void AppendUtf8(std::string& out, char32_t cp);
// Every byte as its glyph, UTF-8 encoded; keepControls leaves bytes 0-31 and 127 as they are
// (a terminal's byte stream, where they are commands, not glyphs).
std::string ToUtf8(std::string_view bytes, bool keepControls);

}  // namespace brelk::cp437
