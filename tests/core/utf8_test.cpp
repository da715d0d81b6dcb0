// UTF-8 read back to CP437: well-formed sequences by their byte ranges, the caller's
// byte-at-a-time decoder on characters, typographic punctuation, characters without a CP437 form,
// malformed and cut-off sequences, and whole texts that are UTF-8 or are not.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brelk::utf8 {
namespace {

TEST(DecodeOne, ByteRanges) {
  struct Case {
    const char* name;
    std::string bytes;
    Step step;
    std::size_t used;
    char32_t cp;
  };
  const Case cases[] = {
      {"ASCII", "A", Step::kChar, 1, U'A'},
      {"two bytes", "\xc3\xa9", Step::kChar, 2, U'\u00e9'},
      {"three bytes", "\xe2\x96\x91", Step::kChar, 3, U'\u2591'},
      {"four bytes", "\xf0\x9f\x98\x80", Step::kChar, 4, U'\U0001F600'},
      {"cut off after the lead", "\xe2", Step::kNeedMore, 0, 0},
      {"cut off after two of three", "\xe2\x96", Step::kNeedMore, 0, 0},
      {"lone continuation byte", "\x80", Step::kMalformed, 1, 0},
      {"C0 is never a lead (overlong)", "\xc0\xaf", Step::kMalformed, 1, 0},
      {"overlong three-byte slash", "\xe0\x80\xaf", Step::kMalformed, 1, 0},
      {"surrogate", "\xed\xa0\x80", Step::kMalformed, 1, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Step::kMalformed, 1, 0},
      {"F5 and above", "\xf5\x80", Step::kMalformed, 1, 0},
      {"ASCII breaks a sequence", "\xe2\x96" "A", Step::kMalformed, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeOne(c.bytes);
    EXPECT_EQ(d.step, c.step);
    EXPECT_EQ(d.used, c.used);
    if (c.step == Step::kChar) {
      EXPECT_EQ(d.cp, c.cp);
    }
  }
}

std::vector<int> FeedAll(Cp437Decoder& decoder, std::string_view bytes) {
  std::vector<int> out;
  for (const char c : bytes) {
    const cp437::Spelling s = decoder.Feed(static_cast<std::uint8_t>(c));
    for (const char b : s.View()) out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

TEST(Cp437Decoder, CallerStreams) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"ASCII and controls pass", "a\x1b[A\r\b\x7f", {'a', 27, '[', 'A', 13, 8, 127}},
      {"accented letters", "\xc3\xa9\xc3\x89\xc3\xb1", {0x82, 0x90, 0xa4}},
      {"three-byte character", "\xe2\x96\x91", {0xb0}},
      {"no CP437 form is dropped", "\xe2\x82\xac" "x", {'x'}},
      {"a control glyph typed is dropped", "\xe2\x96\xba" "x", {'x'}},
      {"cut off by ASCII: the ASCII stands", "\xe2\x96" "q", {'q'}},
      {"cut off by ESC: the sequence stands", "\xc3\x1b[B", {27, '[', 'B'}},
      {"cut off by a new lead", "\xe2\xc3\xa9", {0x82}},
      {"stray continuation bytes", "\x80\xbf" "a", {'a'}},
      {"overlong slash is not a slash", "\xc0\xaf\xe0\x80\xaf", {}},
      {"surrogate dropped whole", "\xed\xa0\x80" "z", {'z'}},
      {"Latin-1 byte is not UTF-8", "\xe9t\xe9!", {'t', '!'}},
      {"the ellipsis is three dots", "a\xe2\x80\xa6z", {'a', '.', '.', '.', 'z'}},
      {"curly quotes and a dash between words", "\xe2\x80\x9cHi\xe2\x80\x9d \xe2\x80\x93 it\xe2\x80\x99s",
       {'"', 'H', 'i', '"', ' ', '-', ' ', 'i', 't', '\'', 's'}},
      {"a cut-off ellipsis gives no dot", "\xe2\x80" "q", {'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cp437Decoder decoder;
    EXPECT_EQ(FeedAll(decoder, c.bytes), c.want);
    EXPECT_FALSE(decoder.Holding());
  }
}

TEST(Cp437Decoder, HoldsAStartUntilItsLastByte) {
  Cp437Decoder decoder;
  EXPECT_TRUE(FeedAll(decoder, "\xe2\x96").empty());
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(FeedAll(decoder, "\x93"), std::vector<int>{0xb2});
  EXPECT_FALSE(decoder.Holding());
}

TEST(Cp437FromUtf8, WholeTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"ASCII, controls included", "Zoe\t1", "Zoe\t1"},
      {"an accented letter", "Zo\xc3\xab", "Zo\x89"},
      {"no CP437 form", "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", "Zo\x89 ? ?"},
      {"punctuation first, then missing", "Jo\xe2\x80\xa6 \xe2\x80\x94 \xc2\xa0x\xc2\x80", "Jo... -  x?"},
      {"a byte that breaks a sequence", "Zo\x89", std::nullopt},
      {"cut off at the end", "Zo\xc3", std::nullopt},
      {"overlong", "\xc0\xaf", std::nullopt},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp437FromUtf8(c.text, '?'), c.want);
  }
}

}  // namespace
}  // namespace brelk::utf8
