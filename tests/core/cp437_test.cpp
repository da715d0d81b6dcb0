// Code page 437 glyphs: the control-byte glyphs, the table's way back, and UTF-8.
#include "core/cp437.h"

#include <gtest/gtest.h>

namespace brelk::cp437 {
namespace {

TEST(Cp437, ControlBytesShowTheirPcGlyphs) {
  EXPECT_EQ(ToUnicode(0), U' ');
  EXPECT_EQ(ToUnicode(1), U'\u263A');   // smiley
  EXPECT_EQ(ToUnicode(7), U'\u2022');   // bullet
  EXPECT_EQ(ToUnicode(13), U'\u266A');  // note
  EXPECT_EQ(ToUnicode(27), U'\u2190');  // left arrow
  EXPECT_EQ(ToUnicode(31), U'\u25BC');
  EXPECT_EQ(ToUnicode(127), U'\u2302');
}

TEST(Cp437, HighHalfIsThePcSet) {
  EXPECT_EQ(ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, PrintableAndHighBytesComeBack) {
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    EXPECT_EQ(FromUnicode(ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_FALSE(FromUnicode(U'\u263A').has_value());  // control glyphs mean nothing typed
  EXPECT_FALSE(FromUnicode(U'\u20AC').has_value());
}

TEST(Cp437, Utf8KeepsControlsOnlyWhenAsked) {
  EXPECT_EQ(ToUtf8("\x1b[0m\xc9\xcd", true), "\x1b[0m\u2554\u2550");
  EXPECT_EQ(ToUtf8("\x01", false), "\u263A");
  std::string s;
  AppendUtf8(s, U'\U0001F600');
  EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace brelk::cp437
