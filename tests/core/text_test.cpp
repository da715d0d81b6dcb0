// The shown form of stored text at the edges of the control range: zero bytes as blanks, 1-31
// and 127 as "?", printable ASCII and the CP437 glyphs above 127 as they are.
#include "core/text.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

TEST(ShownTextTest, ControlBytesBecomeQuestionMarksAndTheRestStays) {
  EXPECT_EQ(ShownText(std::string("\0\x01\x1f \x7e\x7f\x80\x9b\xff", 9)), std::string(" ?? ~?\x80\x9b\xff"));
  EXPECT_EQ(ShownText("X\x1b[2J\x07\x1b[6n"), "X?[2J??[6n");
  EXPECT_EQ(ShownText("a^b|c`d~e"), "a^b|c`d~e") << "colour markers are for the printer";
}

}  // namespace
}  // namespace brelk
