// Reading a key at a prompt that a redraw request draws again over what lies under it.
#include "terminal/redraw_input.h"

#include <gtest/gtest.h>

#include "terminal_fixture.h"

namespace brelk {
namespace {

using term_test::TerminalTest;

TEST_F(TerminalTest, KeyAtPromptDrawsThePromptFirstAndAgainOverEachRedraw) {
  Supervise();
  fake.link.CallerTypes("\x12\x12y");
  std::string drawn;
  const int k = GetKeyAtPromptRedrawing(
      keys, KeyCase::kUpper, [&] { drawn += "prompt "; }, [&] { drawn += "under "; });
  EXPECT_EQ(k, 'Y') << "a redraw request is no answer";
  EXPECT_EQ(drawn, "prompt under prompt under prompt ");
}

}  // namespace
}  // namespace brelk
