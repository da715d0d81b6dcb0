// Code page 437, the PC's character set, as Unicode: the glyph the PC text screen shows for each
// byte (the control bytes 1-31 and 127 included, as the smiley for 1), and the way back for
// text typed on a Unicode console.
#pragma once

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

void AppendUtf8(std::string& out, char32_t cp);
// Every byte as its glyph, UTF-8 encoded; keepControls leaves bytes 0-31 and 127 as they are
// (a terminal's byte stream, where they are commands, not glyphs).
std::string ToUtf8(std::string_view bytes, bool keepControls);

}  // namespace brelk::cp437
