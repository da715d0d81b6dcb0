// Code page 437 glyphs: the control-byte glyphs, the table's way back, the typewriter forms of
// punctuation CP437 lacks, and UTF-8.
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

std::string Spelt(char32_t cp) {
  const Spelling s = SpellingOf(cp);
  return std::string(s.View());
}

TEST(Cp437, SpellingOfPunctuationCp437Lacks) {
  struct Case {
    char32_t cp;
    std::string_view want;
  };
  for (const Case c : {
           Case{U'\u2013', "-"}, Case{U'\u2014', "-"}, Case{U'\u2010', "-"}, Case{U'\u2011', "-"},
           Case{U'\u2212', "-"},                                                          // dashes and minus
           Case{U'\u2018', "'"}, Case{U'\u2019', "'"}, Case{U'\u201A', "'"}, Case{U'\u201B', "'"},  // single quotes
           Case{U'\u201C', "\""}, Case{U'\u201D', "\""}, Case{U'\u201E', "\""}, Case{U'\u201F', "\""},
           Case{U'\u2032', "'"}, Case{U'\u2033', "\""},                                   // primes
           Case{U'\u2039', "<"}, Case{U'\u203A', ">"},
           Case{U'\u2026', "..."},
           Case{U'\u00A0', " "}, Case{U'\u2002', " "}, Case{U'\u2009', " "}, Case{U'\u202F', " "},
           Case{U'\u3000', " "},                                                          // spaces
           Case{U'\u00AB', "\xae"}, Case{U'\u00BB', "\xaf"},  // CP437's own double angle quotes
           Case{U'\u00E9', "\x82"}, Case{U'A', "A"},
           Case{U'\u20AC', ""}, Case{U'\u200B', ""}, Case{U'\u00AD', ""},  // euro, zero width, soft hyphen
           Case{U'\u263A', ""},  // a control byte's glyph
       }) {
    EXPECT_EQ(Spelt(c.cp), c.want) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
  // Every glyph CP437 has for a byte spells that byte, but for the no-break space, kept as a blank.
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    const std::string want = b == 0xFF ? " " : std::string(1, static_cast<char>(b));
    EXPECT_EQ(Spelt(ToUnicode(static_cast<std::uint8_t>(b))), want) << b;
  }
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
