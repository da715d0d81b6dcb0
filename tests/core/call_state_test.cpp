// The numeric value of drop-file and settings texts.
#include "core/call_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace brelk {
namespace {

TEST(LeadingNumber, ReadsTheLeadingDecimalNumber) {
  struct Row {
    std::string text;
    double want;
  };
  for (const Row& r : {Row{"2400 BAUD", 2400}, Row{"COM2", 0}, Row{" 3.5", 3.5}, Row{"", 0}, Row{"-12", -12},
                       Row{"+7", 7}, Row{".5", 0.5}, Row{"-.25x", -0.25}, Row{"\t42", 42}, Row{"1.2.3", 1.2},
                       Row{"9600E71", 9600}, Row{"0x1F", 0}, Row{"-", 0}, Row{".", 0}, Row{"- 5", 0},
                       Row{"  007", 7}, Row{"14400 ARQ/V42BIS", 14400}}) {
    EXPECT_DOUBLE_EQ(LeadingNumber(r.text), r.want) << '"' << r.text << '"';
  }
}

TEST(NumericValue, RoundsHalfToEvenAndStaysInRange) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  struct Row {
    std::string text;
    std::int32_t want;
  };
  for (const Row& r : {Row{"2.5", 2}, Row{"3.5", 4}, Row{"-2.5", -2}, Row{"-3.5", -4}, Row{"0.5", 0},
                       Row{"1.5", 2}, Row{"2.51", 3}, Row{"2.49", 2}, Row{"-0.4", 0}, Row{"60 minutes", 60},
                       Row{"2147483647", kMax}, Row{"-2147483648", kMin}, Row{"99999999999", kMax},
                       Row{"-99999999999", kMin}, Row{std::string(400, '9'), kMax},
                       Row{"0." + std::string(400, '0') + "1", 0}}) {
    EXPECT_EQ(NumericValue(r.text), r.want) << '"' << r.text.substr(0, 20) << '"';
  }
}

}  // namespace
}  // namespace brelk
