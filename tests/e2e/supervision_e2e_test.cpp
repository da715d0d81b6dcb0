// The real brelk supervising real calls: under libfaketime at a multiple of real speed it hangs
// up on an idle caller and on one whose time is up, and a caller who drops the line, or a BBS
// that sends SIGTERM, ends the door long before any limit of the call would.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using namespace std::chrono_literals;

using e2e::WriteCall;

e2e::DoorOptions FastClock(int speed) {
  e2e::DoorOptions options;
  options.args = {"1/S"};
  options.fakeClock = speed;
  return options;
}

// These calls have 60 minutes, and the inactivity limit is 4 minutes (its warning at 3.5): a call
// that ends within this bound, on the real clock, ended for the reason the test gave it.
constexpr auto kWellBeforeAnyLimit = 60s;

TEST(SupervisionE2eTest, IdleCallerIsWarnedThenHungUp) {
  if (!e2e::HaveFakeClock()) GTEST_SKIP() << "libfaketime is not installed";
  e2e::TempDir dir;
  WriteCall(dir, "60");
  e2e::Door door(dir, FastClock(60));
  // 241 clock seconds of inactivity are about 4 real seconds at 60 times real speed.
  ASSERT_TRUE(door.WaitCaller("**** Warning - User inactivity timeout in 30 seconds.", 15s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitCaller("**** User inactivity timeout, Hanging Up...", 5s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitExit(5s).has_value());
  const std::string& bytes = door.CallerBytes();
  EXPECT_NE(bytes.find("\a\x1b[1m\x1b[40m\x1b[31m\a\a**** Warning - User inactivity timeout in 30 seconds.\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("\x1b[1m\x1b[40m\x1b[31m**** User inactivity timeout, Hanging Up...\x1b[0m\r\n"),
            std::string::npos);
  EXPECT_EQ(bytes.find("Good Bye"), std::string::npos) << "a supervision end shows no good-bye";
  EXPECT_FALSE(dir.Exists("brelk-node1.sock")) << "the attached-console socket goes with the door";
}

TEST(SupervisionE2eTest, CallerWhoseTimeIsUpIsCutOff) {
  if (!e2e::HaveFakeClock()) GTEST_SKIP() << "libfaketime is not installed";
  e2e::TempDir dir;
  WriteCall(dir, "1");
  e2e::Door door(dir, FastClock(30));
  // 59 clock seconds are about 2 real seconds at 30 times real speed, long before the caller
  // could be idle for 211.
  ASSERT_TRUE(door.WaitCaller("**** Time Limit Exceeded. Call Back Tomorrow ****", 15s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitExit(5s).has_value());
  const std::string& bytes = door.CallerBytes();
  // The warning comes at the first check, once; the menu then draws over it.
  const std::string warning = "\a\r\n\x1b[1m\x1b[31m**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";
  const std::size_t warned = bytes.find(warning);
  EXPECT_NE(warned, std::string::npos);
  EXPECT_EQ(bytes.find(warning, warned + 1), std::string::npos);
  EXPECT_NE(bytes.find("\a\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("inactivity"), std::string::npos);
  EXPECT_FALSE(dir.Exists("brelk-node1.sock")) << "the attached-console socket goes with the door";
}

class DroppedLineTest : public ::testing::TestWithParam<e2e::CallerLine> {};

TEST_P(DroppedLineTest, EndsTheDoorWithinASecond) {
  const bool socket = GetParam() == e2e::CallerLine::kSocket;
  e2e::TempDir dir;
  WriteCall(dir, "60", socket);
  e2e::DoorOptions options;
  options.args = {socket ? "1" : "1/S"};
  options.caller = GetParam();
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text();
  door.HangUpCaller();
  ASSERT_TRUE(door.WaitExit(kWellBeforeAnyLimit).has_value()) << "the door outlived its line";
}

INSTANTIATE_TEST_SUITE_P(PtyAndSocket, DroppedLineTest,
                         ::testing::Values(e2e::CallerLine::kPty, e2e::CallerLine::kSocket),
                         [](const auto& test) { return test.param == e2e::CallerLine::kPty ? "Pty" : "Socket"; });

// A BBS ending its door with SIGTERM: the request is noted and the call ends at the next check.
TEST(SupervisionE2eTest, TerminateRequestEndsTheCallPromptly) {
  e2e::TempDir dir;
  WriteCall(dir, "60");
  e2e::DoorOptions options;
  options.args = {"1/S"};
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text();
  ASSERT_EQ(kill(door.pid(), SIGTERM), 0);
  const std::optional<int> code = door.WaitExit(kWellBeforeAnyLimit);
  ASSERT_TRUE(code.has_value()) << "SIGTERM was not acted on";
  EXPECT_LT(*code, 128) << "ended through the door's own exit, not by the signal";
}

// The sysop's console: the status bar is there and not on the caller's screen, F3 adds a minute
// to it, the caller's look-alike of F1 does nothing, and F1 on the console boots the caller.
TEST(SupervisionE2eTest, SysopKeysOnTheConsoleOnly) {
  e2e::TempDir dir;
  WriteCall(dir, "60", true);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitFor([&] { return door.console().Row(25).find("Time:60") != std::string::npos; }))
      << door.console().Text();
  EXPECT_TRUE(door.console().Row(24).find("(F1) Boot User") != std::string::npos) << door.console().Row(24);
  EXPECT_FALSE(door.caller().Contains("Boot User"));

  door.SendConsoleKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
  ASSERT_TRUE(door.WaitFor([&] { return door.console().Row(25).find("Time:61") != std::string::npos; }))
      << door.console().Row(25);

  door.SendCaller("\x1b[;");  // -59, the code of F1, from the caller: an ordinary key
  // Ctrl-C turns the menu's pointer: once that is drawn, the key before it has been dealt with.
  door.SendCaller("\x03");
  ASSERT_TRUE(door.WaitCallerBytes(e2e::PointerOnFirstItem(e2e::kTurnedPointer))) << "the caller booted himself";
  EXPECT_TRUE(door.Running()) << "the caller booted himself";

  door.SendConsoleKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  ASSERT_TRUE(door.WaitCaller("Booted", 5s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitExit(5s).has_value());
}

}  // namespace
}  // namespace brelk
