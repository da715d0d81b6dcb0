// The end-to-end harness itself, driven with /bin/sh in place of the door: the caller's pty and
// socket, the console pty, the emulator's text and colours, exit codes and kill on teardown.
#include "support/e2e_harness.h"

#include <gtest/gtest.h>

namespace brelk::e2e {
namespace {

DoorOptions Shell(std::string script, CallerLine caller = CallerLine::kPty, bool console = false) {
  DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", std::move(script)};
  o.caller = caller;
  o.console = console;
  return o;
}

TEST(E2eHarness, CallerPtyRendersCp437TextAndColours) {
  TempDir dir;
  // Bright red "Hi" on blue, then CP437 0xC9 (a double box corner) and the exit code 3.
  Door door(dir, Shell("printf '\\033[44;1;31mHi\\033[0m \\311'; exit 3"));
  ASSERT_TRUE(door.WaitCaller("Hi"));
  EXPECT_EQ(door.WaitExit(), 3);
  EXPECT_EQ(door.caller().Row(1), "Hi \u2554");
  EXPECT_EQ(door.caller().At(1, 1).PcAttribute(), 0x1C);  // light red on blue
  EXPECT_EQ(door.caller().At(3, 1).PcAttribute(), 0x07);
}

TEST(E2eHarness, CallerInputReachesThePtyAndTheWorkingDirectoryIsTheTempDir) {
  TempDir dir;
  Door door(dir, Shell("read line; printf '%s' \"$line\" > got.txt; printf done"));
  door.SendCaller("hello\n");
  ASSERT_TRUE(door.WaitCaller("done"));
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(dir.Read("got.txt"), "hello");
}

TEST(E2eHarness, SocketIsInheritedAtTheAgreedDescriptor) {
  TempDir dir;
  DoorOptions o = Shell("printf 'over socket' >&10; read x <&10; printf '%s' \"$x\" >&10", CallerLine::kSocket);
  o.binary = "/bin/bash";  // dash redirects descriptors 0-9 only
  Door door(dir, o);
  ASSERT_TRUE(door.WaitCaller("over socket"));
  door.SendCaller("back\n");
  ASSERT_TRUE(door.WaitCaller("back"));
  EXPECT_EQ(door.WaitExit(), 0);
}

TEST(E2eHarness, ConsolePtyHasTheSizeAndTermAndEncodesKeys) {
  TempDir dir;
  DoorOptions o = Shell("stty raw -echo; printf \"$TERM $(stty size)\\r\\n\"; "
                        "k=$(dd bs=3 count=1 2>/dev/null | od -An -tx1); printf \"key:$k\"; stty sane",
                        CallerLine::kNone, true);
  o.consoleCols = 60;
  o.consoleRows = 20;
  Door door(dir, o);
  ASSERT_TRUE(door.WaitConsole("xterm-256color 20 60"));
  door.SendConsoleKey(FunctionKey(1));
  ASSERT_TRUE(door.WaitConsole("key:"));
  EXPECT_TRUE(door.WaitConsole("1b 4f 50")) << door.console().Text();  // ESC O P
  EXPECT_EQ(door.WaitExit(), 0);
}

TEST(E2eHarness, TeardownKillsADoorThatDoesNotEnd) {
  TempDir dir;
  pid_t pid;
  {
    Door door(dir, Shell("printf up; exec sleep 1000"));
    ASSERT_TRUE(door.WaitCaller("up"));
    EXPECT_FALSE(door.WaitExit(std::chrono::milliseconds(50)).has_value());
    pid = door.pid();
  }
  EXPECT_NE(kill(pid, 0), 0);
}

}  // namespace
}  // namespace brelk::e2e
