// The local test dialogue: its screen, the answers it takes and the caller it makes.
#include "startup/local_test_mode.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace brelk {
namespace {

struct LocalTest : ::testing::Test {
  FakePlatform fake;
  Platform platform = fake.platform();
  CallerRecord caller;
  std::string Row(int row) const { return fake.screen.RowText(row); }
};

TEST_F(LocalTest, DeclinedUnlessY) {
  for (const char* key : {"n", "N", "x", "\r"}) {
    fake.keyboard.Type(key);
    EXPECT_FALSE(OfferLocalTestMode(platform, caller)) << key;
    EXPECT_EQ(caller.userName, "");
  }
  fake.keyboard.PressExtended(scan::kF1);
  EXPECT_FALSE(OfferLocalTestMode(platform, caller));
  EXPECT_EQ(Row(12).substr(23, 33), "ERROR!  Node Specified Not Valid.");
  EXPECT_EQ(fake.screen.At(24, 12).attr, 12);
  EXPECT_EQ(Row(13).substr(23, 32), "Proper Syntax:  <Program> <node>");
  EXPECT_EQ(fake.screen.At(24, 13).attr, 10);
  EXPECT_EQ(Row(16).substr(23, 24), "Run in Local Test Mode ?");
  EXPECT_EQ(fake.screen.At(24, 16).attr, 11);
  EXPECT_EQ(Row(16).substr(47), std::string(33, ' '));  // the answer is not echoed
}

TEST_F(LocalTest, YesMakesALocalTestCaller) {
  fake.keyboard.Type("yY25\r");
  ASSERT_TRUE(OfferLocalTestMode(platform, caller));
  EXPECT_EQ(caller.userName, "Test User");
  EXPECT_EQ(caller.comPort, "0");
  EXPECT_EQ(caller.minutesLeft, "60");
  EXPECT_EQ(caller.connectRate, "0");
  EXPECT_EQ(caller.graphics, "1");
  EXPECT_EQ(caller.securityLevel, "25");
  EXPECT_EQ(Row(17).substr(23, 19), "Use ANSI Graphics ?");
  EXPECT_EQ(fake.screen.At(24, 17).attr, 15);
  EXPECT_EQ(Row(18).substr(23, 22), "What Security Level 25");  // echoed
  EXPECT_EQ(fake.screen.At(24, 18).attr, 13);
}

TEST_F(LocalTest, AnsiAnswerAndSecurityLine) {
  struct Case {
    const char* keys;
    const char* graphics;
    const char* level;
  };
  const Case cases[] = {
      {"yn\r", "0", ""},            // no ANSI, empty level
      {"Yq1\b9x\r", "0", "9x"},     // backspace edits the line
      {"Yy\b\b5\r", "1", "5"},      // backspace on an empty line does nothing
  };
  for (const Case& c : cases) {
    fake.keyboard.Type(c.keys);
    caller = CallerRecord();
    ASSERT_TRUE(OfferLocalTestMode(platform, caller)) << c.keys;
    EXPECT_EQ(caller.graphics, c.graphics) << c.keys;
    EXPECT_EQ(caller.securityLevel, c.level) << c.keys;
    EXPECT_EQ(fake.keyboard.Pending(), 0u);
  }
}

TEST_F(LocalTest, SecurityLineStopsAtTheEndOfTheRow) {
  fake.keyboard.Type("YY" + std::string(60, '7') + "\r");
  ASSERT_TRUE(OfferLocalTestMode(platform, caller));
  EXPECT_EQ(caller.securityLevel, std::string(37, '7'));
  EXPECT_EQ(Row(18).substr(43), std::string(37, '7'));
}

TEST_F(LocalTest, TerminateWhileAskingDeclines) {
  fake.signals.terminate = true;
  EXPECT_FALSE(OfferLocalTestMode(platform, caller));
}

}  // namespace
}  // namespace brelk
