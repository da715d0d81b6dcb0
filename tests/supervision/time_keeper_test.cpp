// The time keeper on the fake clock: minutes left as granted, adjustments, the midnight rule and
// texts that are not numbers or are too large for the fields.
#include "supervision/time_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/call_state.h"
#include "platform/fake/fake_platform.h"

namespace brelk {
namespace {

constexpr std::int32_t kTicksPerClockSecond = 18;

// The minutes a drop file's minutes-left text grants, read as the call reads it.
std::int32_t Granted(std::string text) {
  CallerRecord caller;
  caller.minutesLeft = std::move(text);
  return caller.MinutesGranted();
}

class TimeKeeperTest : public ::testing::Test {
 protected:
  void AdvanceSeconds(std::int32_t s) { clock.Advance(s * kTicksPerClockSecond); }
  FakeClock clock;
  TimeKeeper keeper{clock};
};

TEST_F(TimeKeeperTest, StartReadsTheGrantedMinutesAndCountsDown) {
  clock.SetTimeOfDay(10, 0, 0);
  keeper.StartClock(10);
  EXPECT_EQ(keeper.MinutesLeft(), 10);
  EXPECT_EQ(keeper.Remaining(), 599);  // start is the clock reading less one
  EXPECT_FALSE(keeper.Warned());
  AdvanceSeconds(59);
  EXPECT_EQ(keeper.Remaining(), 540);
  EXPECT_EQ(keeper.MinutesLeft(), 10);
  AdvanceSeconds(1);
  EXPECT_EQ(keeper.MinutesLeft(), 9);
}

TEST_F(TimeKeeperTest, GrantedTextsOfEveryKind) {
  struct Case {
    const char* text;
    std::int32_t remaining;
    std::int16_t minutes;
  };
  const Case cases[] = {
      {"1", 59, 1},
      {"0", -1, 1},  // the first time check ends the call
      {"abc", -1, 1},
      {"", -1, 1},
      {"  45 min", 2699, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    keeper.StartClock(Granted(c.text));
    EXPECT_EQ(keeper.Remaining(), c.remaining);
    EXPECT_EQ(keeper.MinutesLeft(), c.minutes);
  }
  // A grant too large for 32 bits saturates instead of wrapping to a negative time, and the
  // 16-bit minutes read their largest value.
  keeper.StartClock(Granted("99999999999"));
  EXPECT_GT(keeper.Remaining(), 1'000'000'000);
  EXPECT_EQ(keeper.MinutesLeft(), 32767);
}

TEST_F(TimeKeeperTest, SetMinutesLeftReadsBackAndKeepsTheWarnedFlag) {
  keeper.StartClock(30);
  AdvanceSeconds(123);
  keeper.SetWarned(true);
  for (int m : {1, 9, 33, 500}) {
    keeper.SetMinutesLeft(m);
    EXPECT_EQ(keeper.MinutesLeft(), m);
    EXPECT_EQ(keeper.Remaining(), 60 * m - 1);
  }
  EXPECT_TRUE(keeper.Warned());
  keeper.SetMinutesLeft(0);
  EXPECT_LT(keeper.Remaining(), 0);
}

TEST_F(TimeKeeperTest, AddSecondsMovesRemainingBothWays) {
  keeper.StartClock(5);
  keeper.AddSeconds(-60);
  EXPECT_EQ(keeper.Remaining(), 239);
  keeper.AddSeconds(60);
  keeper.AddSeconds(60);
  EXPECT_EQ(keeper.Remaining(), 359);
}

// A call that starts a minute before midnight with 30 minutes ends 30 minutes later: the elapsed
// time never goes negative nor jumps by a day as the tick count wraps.
TEST_F(TimeKeeperTest, MidnightDuringTheCall) {
  clock.SetTimeOfDay(23, 59, 0);
  keeper.StartClock(30);
  std::int32_t last = keeper.Elapsed();
  std::int32_t tickCount = 0;
  while (keeper.Remaining() > 0) {
    clock.Advance(1);
    ++tickCount;
    const std::int32_t e = keeper.Elapsed();
    ASSERT_GE(e, last) << "elapsed went back at tick " << tickCount;
    ASSERT_LE(e - last, 1);
    last = e;
  }
  EXPECT_EQ(clock.Today().day, 16);  // the clock did pass midnight
  // 1799 clock seconds of 18 ticks, give or take the short last second of the day.
  EXPECT_NEAR(tickCount, 1799 * kTicksPerClockSecond, 2 * kTicksPerClockSecond);
}

TEST_F(TimeKeeperTest, CallStartedInTheFirstSecondOfTheDay) {
  clock.SetTicks(0);
  keeper.StartClock(1);
  EXPECT_EQ(keeper.Elapsed(), 1);
  AdvanceSeconds(58);
  EXPECT_EQ(keeper.Remaining(), 1);
}

}  // namespace
}  // namespace brelk
