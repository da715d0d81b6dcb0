// The shown form of stored text at the edges of the control range: zero bytes as blanks, 1-31
// and 127 as "?", printable ASCII and the CP437 glyphs above 127 as they are; and the searches'
// letter case against Unicode's own pairs.
#include "core/text.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/cp437.h"

namespace brelk {
namespace {

TEST(ShownTextTest, ControlBytesBecomeQuestionMarksAndTheRestStays) {
  EXPECT_EQ(ShownText(std::string("\0\x01\x1f \x7e\x7f\x80\x9b\xff", 9)), std::string(" ?? ~?\x80\x9b\xff"));
  EXPECT_EQ(ShownText("X\x1b[2J\x07\x1b[6n"), "X?[2J??[6n");
  EXPECT_EQ(ShownText("a^b|c`d~e"), "a^b|c`d~e") << "colour markers are for the printer";
}

// The pairs as CP437's glyphs say: a small letter of Latin-1 (U+00E0-U+00FE but the division
// sign) has its capital 0x20 below it, and the pair is folded exactly when CP437 holds both.
TEST(UpperForSearchTest, FoldsEveryPairCp437HasAndNothingElse) {
  int pairs = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char32_t glyph = b >= 128 ? cp437::ToUnicode(static_cast<std::uint8_t>(b)) : U'\0';
    std::optional<std::uint8_t> capital;
    if (b >= 'a' && b <= 'z') capital = static_cast<std::uint8_t>(b - 32);
    if (glyph >= 0xE0 && glyph <= 0xFE && glyph != 0xF7) capital = cp437::FromUnicode(glyph - 0x20);
    SCOPED_TRACE(b);
    if (capital) {
      ++pairs;
      EXPECT_EQ(UpperForSearch(c), static_cast<char>(*capital));
      EXPECT_EQ(LowerForSearch(static_cast<char>(*capital)), c);
      EXPECT_EQ(UpperForSearch(static_cast<char>(*capital)), static_cast<char>(*capital));
      EXPECT_EQ(LowerForSearch(c), c);
    } else {
      EXPECT_EQ(UpperForSearch(c), c) << "folded without a pair";
      // A capital leads back to the small letter that folds to it, any other byte to itself.
      EXPECT_EQ(UpperForSearch(LowerForSearch(c)), c);
    }
  }
  EXPECT_EQ(pairs, 26 + 8);
  // The mathematical Greek of CP437 (sigma, standard deviation; phi, empty set) stays apart.
  EXPECT_EQ(UpperForSearch("\xe5\xed\xe4\xe8\xe1\xe6"), "\xe5\xed\xe4\xe8\xe1\xe6");
  EXPECT_EQ(UpperForSearch("J\x81rg M\x81ller-\x8f" "berg"), "J\x9aRG M\x9aLLER-\x8f" "BERG");
  // The a-to-z rule of keys and menus is untouched.
  EXPECT_EQ(UpperAscii("m\x81ller \x87\x82"), "M\x81LLER \x87\x82");
}

}  // namespace
}  // namespace brelk
