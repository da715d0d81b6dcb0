// --help and --version are answered and end with 0; anything else, a node number among them, is
// left to start-up.
#include "startup/program_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brelk {
namespace {

TEST(ProgramInfoTest, InformationOptionsAnswerAndEndTheRun) {
  for (const char* arg : {"--help", "-h", "-?"}) {
    std::ostringstream out;
    const std::vector<std::string_view> args{arg};
    EXPECT_EQ(AnswerInformationRequest(args, out), 0) << arg;
    EXPECT_NE(out.str().find("brelk NODE[/LETTERS]"), std::string::npos) << arg;
    EXPECT_NE(out.str().find("  S  the caller is on standard input and output"), std::string::npos);
  }
  for (const char* arg : {"--version", "-V"}) {
    std::ostringstream out;
    const std::vector<std::string_view> args{arg};
    EXPECT_EQ(AnswerInformationRequest(args, out), 0);
    EXPECT_EQ(out.str(), "brelk (Vantrell) 1.30\n");
  }
}

TEST(ProgramInfoTest, CallTailsAreLeftToStartUp) {
  const std::vector<std::vector<std::string_view>> tails{{"1"}, {"3/S"}, {"/C"}, {}, {"1", "--help"}, {"--HELP"}};
  for (const auto& tail : tails) {
    std::ostringstream out;
    EXPECT_FALSE(AnswerInformationRequest(tail, out).has_value());
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace brelk
