// The time check, the idle wait and the carrier watch, run through the real key reader on the
// fake clock: the warnings and the hang-ups byte for byte and at the clock second they are due.
#include <gtest/gtest.h>

#include "supervision_fixture.h"

namespace brelk {
namespace {

const std::string kLowTime = "\a\r\n\x1b[1m\x1b[31m**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";
const std::string kTimeLimit = "\a\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
const std::string kInactivityWarning =
    "\a\x1b[1m\x1b[40m\x1b[31m\a\a**** Warning - User inactivity timeout in 30 seconds.\r\n";
const std::string kInactivityTimeout = "\x1b[1m\x1b[40m\x1b[31m**** User inactivity timeout, Hanging Up...\x1b[0m\r\n";

using TimeCheckTest = SupervisionTest;

TEST_F(TimeCheckTest, OneMinuteWarnsAtOnceOnceThenEndsWithHangUp) {
  StartCall("1");
  EXPECT_EQ(supervisor.MinutesLeft(), 1);
  supervisor.TimeCheck();
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), kLowTime);
  supervisor.TimeCheck();
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), "") << "the low-time warning is given once per call";

  const std::int32_t start = ClockSecondsNow();
  std::int32_t lastRelease = -1;  // the check after the last release of the wait ended the call
  multitasker.onTick = [&] { lastRelease = ClockSecondsNow(); };
  const auto code = EndCode([&] { keys.GetKey(KeyCase::kAsTyped); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(lastRelease - start, 59);
  const std::string sent = fp.link.TakeSent();
  EXPECT_EQ(sent.substr(0, kTimeLimit.size()), kTimeLimit);
  EXPECT_EQ(fp.link.dtrChanges, (std::vector<bool>{false, true})) << "the line is hung up";
}

TEST_F(TimeCheckTest, TenMinutesWarnsWhenFiftyNineSecondsRemainNotEarlier) {
  StartCall("10");
  fp.clock.Advance((599 - 60) * kTicksPerClockSecond);
  ASSERT_EQ(supervisor.Keeper().Remaining(), 60);
  supervisor.TimeCheck();
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), "");
  fp.clock.Advance(kTicksPerClockSecond);
  supervisor.TimeCheck();
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), kLowTime);
}

TEST_F(TimeCheckTest, PlainCallerGetsTheWordsWithoutSequences) {
  StartCall("5", true, false);
  supervisor.StartClock(0);
  EXPECT_TRUE(EndCode([&] { supervisor.TimeCheck(); }).has_value());
  const std::string expected = "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
  EXPECT_EQ(fp.link.TakeSent().substr(0, expected.size()), expected);
}

TEST_F(TimeCheckTest, EveryTerminalWriteRunsTheCheck) {
  StartCall("5");
  supervisor.SetMinutesLeft(0);
  EXPECT_TRUE(EndCode([&] { terminal.TerminalWrite("menu"); }).has_value());
}

using IdleWaitTest = SupervisionTest;

struct Inactivity {
  bool ansi;
  std::string warning;
  std::string timeout;
};

class InactivityTest : public SupervisionTest, public ::testing::WithParamInterface<Inactivity> {};

TEST_P(InactivityTest, WarningAfter211AndHangUpAfter241ClockSeconds) {
  const Inactivity& c = GetParam();
  StartCall("60", true, c.ansi);
  const std::int32_t start = ClockSecondsNow();
  std::int32_t warnedAt = -1, timedOutAt = -1, lastRelease = -1;
  multitasker.onTick = [&] {
    const std::int32_t now = ClockSecondsNow() - start;
    if (warnedAt < 0 && fp.link.sent.find("Warning - User") != std::string::npos) warnedAt = now;
    if (timedOutAt < 0 && fp.link.sent.find("Hanging Up") != std::string::npos) timedOutAt = now;
    lastRelease = now;  // the last is the end of the pause before the hang-up
  };
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  const std::string sent = fp.link.TakeSent();
  EXPECT_EQ(sent.substr(0, c.warning.size() + c.timeout.size()), c.warning + c.timeout);
  EXPECT_EQ(warnedAt, 211);
  EXPECT_EQ(timedOutAt, 241);
  EXPECT_EQ(lastRelease, 244) << "54 ticks after the message";
  EXPECT_EQ(fp.link.dtrChanges, (std::vector<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(
    AnsiAndPlain, InactivityTest,
    ::testing::Values(Inactivity{true, kInactivityWarning, kInactivityTimeout},
                      Inactivity{false, "\a\a\a**** Warning - User inactivity timeout in 30 seconds.\r\n",
                                 "**** User inactivity timeout, Hanging Up...\r\n"}),
    [](const auto& test) { return std::string(test.param.ansi ? "Ansi" : "Plain"); });

TEST_F(IdleWaitTest, AKeyStartsTheInactivityCountAnew) {
  StartCall("60");
  const std::int32_t start = ClockSecondsNow();
  multitasker.onTick = [&] {
    if (ClockSecondsNow() - start == 200 && !fp.link.ByteReceived()) fp.link.CallerTypes("a");
  };
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'a');
  const std::int32_t second = ClockSecondsNow();
  multitasker.onTick = [&] {
    if (ClockSecondsNow() - second == 205 && !fp.link.ByteReceived()) fp.link.CallerTypes("b");
  };
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'b');
  EXPECT_EQ(fp.link.TakeSent(), "") << "405 seconds in two waits, neither one inactive";
}

TEST_F(IdleWaitTest, ReturnsAtOnceWhenInputIsWaitingAndConsumesNothing) {
  StartCall("60");
  fp.keyboard.Type("q");
  supervisor.IdleWait();
  EXPECT_EQ(multitasker.releases, 0);
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), 'Q');
}

TEST_F(IdleWaitTest, LocalCallStillTimesOut) {
  StartCall("60", false);
  bool shownLocally = false;
  multitasker.onTick = [&] {
    for (int row = 1; row <= 23; ++row)
      shownLocally = shownLocally || fp.screen.RowText(row).find("Warning - User inactivity") != std::string::npos;
  };
  EXPECT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_TRUE(shownLocally);
  EXPECT_EQ(fp.link.TakeSent(), "") << "nothing goes through a port in a local call";
  EXPECT_TRUE(fp.link.dtrChanges.empty());
}

TEST_F(IdleWaitTest, MidnightDuringAWaitIsNotInactivity) {
  StartCall("60", true, true, 23, 58);
  const std::int32_t start = ClockSecondsNow();
  multitasker.onTick = [&] {
    std::int32_t waited = ClockSecondsNow() - start;
    if (waited < 0) waited += kClockSecondsPerDay;
    if (waited == 200 && !fp.link.ByteReceived()) fp.link.CallerTypes("z");
  };
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'z');
  EXPECT_EQ(fp.clock.Today().day, 16);
  EXPECT_EQ(fp.link.TakeSent(), "");
}

// A whole call across midnight: a caller who keeps typing is cut off when the granted 30 minutes
// are up, not at midnight and not a day later.
TEST_F(IdleWaitTest, CallAcrossMidnightEndsWhenItsTimeIsUp) {
  StartCall("30", true, true, 23, 59);
  long ticks = 0;
  multitasker.onTick = [&] {
    if (++ticks % (100 * kTicksPerClockSecond) == 0) fp.link.CallerTypes("x");
  };
  const auto code = EndCode([&] {
    for (;;) keys.GetKey(KeyCase::kAsTyped);
  });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(fp.link.sent.find("Time Limit Exceeded"), std::string::npos);
  EXPECT_NEAR(static_cast<double>(ticks), 1799 * kTicksPerClockSecond, 2 * kTicksPerClockSecond);
  EXPECT_EQ(fp.clock.Today().day, 16);
}

using CarrierTest = SupervisionTest;

TEST_F(CarrierTest, LostCarrierEndsTheCallWithoutHangUpOrCallerOutput) {
  StartCall("60");
  fp.presenter.console = true;
  std::string row25;  // as the sysop sees it during the pause
  multitasker.onTick = [&] {
    if (multitasker.releases == 5) fp.link.carrier = false;
    if (!fp.link.carrier) row25 = fp.screen.RowText(25);
  };
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_EQ(multitasker.releases, 5 + supervision::kCarrierPauseTicks) << "noticed within a tick, then the pause";
  EXPECT_EQ(fp.link.TakeSent().find("No Carrier"), std::string::npos);
  EXPECT_TRUE(fp.link.dtrChanges.empty());
  EXPECT_NE(row25.find("No Carrier, Communication Lost."), std::string::npos) << row25;
}

TEST_F(CarrierTest, WithNoConsoleTheLineIsGivenBackWithoutThePause) {
  StartCall("60");
  fp.link.carrier = false;
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_EQ(multitasker.releases, 0);
  EXPECT_FALSE(fp.link.open);
}

TEST_F(CarrierTest, DropNoticedAtTheNextKeyAvailableAfterOutput) {
  StartCall("60");
  fp.link.carrier = false;
  terminal.TerminalWrite("a long listing");  // output alone does not look at the carrier
  EXPECT_TRUE(EndCode([&] { keys.KeyAvailable(); }).has_value());
}

TEST_F(CarrierTest, NotedSignalsEndTheCallAtTheNextCheck) {
  StartCall("60");
  fp.signals.terminate = true;
  terminal.TerminalWrite("output does not act on it");
  EXPECT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value()) << "SIGTERM";
  EXPECT_TRUE(fp.link.dtrChanges.empty());
  EXPECT_EQ(fp.screen.RowText(25).find("No Carrier"), std::string::npos);
}

TEST_F(CarrierTest, HangUpSignalIsCarrierLostEvenInALocalCall) {
  StartCall("60", false);
  fp.presenter.console = true;
  fp.signals.hangup = true;
  std::string row25;
  multitasker.onTick = [&] { row25 = fp.screen.RowText(25); };
  EXPECT_TRUE(EndCode([&] { keys.KeyAvailable(); }).has_value());
  EXPECT_NE(row25.find("No Carrier, Communication Lost."), std::string::npos);
  EXPECT_TRUE(fp.link.dtrChanges.empty());
}

}  // namespace
}  // namespace brelk
