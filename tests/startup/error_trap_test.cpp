// The error trap on the fake platform: error 70 retried with its pause up to 10 times, the
// screens before and after communications start, and the BRELK.Err entry byte for byte.
#include "startup/error_trap.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "platform/fake/fake_platform.h"

namespace brelk {
namespace {

class ErrorTrapTest : public ::testing::Test {
 protected:
  void StartComm() {
    CommSettings settings;
    settings.port = 1;
    settings.emulation = Emulation::kAnsi;
    settings.minutes = 60;
    terminal.SetGraphics("1");
    comm.CommStartup(settings);
    fp.link.TakeSent();
  }

  std::optional<int> Handle(int number) {
    try {
      trap.Handle(RunTimeError(number, reason));
    } catch (const EndOfCall& end) {
      return end.exitCode;
    }
    return std::nullopt;  // unreachable: Handle never returns
  }

  std::string reason = "test failure";
  FakePlatform fp;
  Platform platform = fp.platform();
  Terminal terminal{platform};
  CallState state;
  Comm comm{terminal, state};
  std::ostringstream errors;
  ErrorTrap trap{terminal, state, comm, fp.files, errors};
};

// The four lines stay as they always were; the reason follows them, so the log alone tells the
// cause.
TEST(ErrorLogEntryTest, ByteForByte) {
  const std::string head = std::string(78, '=') + "\r\n";
  struct Case {
    int number;
    CalendarDate date;
    TimeOfDay time;
    const char* label;
    const char* user;
    std::string reason;
    std::string entry;
  };
  const Case cases[] = {
      {70, {1996, 6, 5}, {9, 5, 3}, "Main", "Mary Ann", "BRELK.LCK is locked by another node",
       head + "On 06-05-1996 at 09:05:03\r\nAn Error  70  occured in procedure Main\r\nUser: Mary Ann\r\n"
              "  BRELK.LCK is locked by another node\r\n"},
      {52, {2026, 12, 23}, {23, 59, 59}, "", "", "handle 9 is not open: Bad file descriptor",
       head + "On 12-23-2026 at 23:59:59\r\nAn Error  52  occured in procedure \r\nUser: \r\n"
              "  handle 9 is not open: Bad file descriptor\r\n"},
      // A path may hold any byte: the log is read with a pager or an editor, where a raw ESC or
      // CR would act, and a line end inside the reason would look like a line of the entry.
      {75, {2001, 1, 2}, {0, 0, 0}, "Check Version", "Al", std::string("opening \x1b[2J\r\nX\xe9.DAT: Is a directory"),
       head + "On 01-02-2001 at 00:00:00\r\nAn Error  75  occured in procedure Check Version\r\nUser: Al\r\n"
              "  opening \\x1b[2J\\x0d\\x0aX\\xe9.DAT: Is a directory\r\n"},
      {5, {1996, 6, 15}, {12, 0, 0}, "Main", "Al", "",
       head + "On 06-15-1996 at 12:00:00\r\nAn Error  5  occured in procedure Main\r\nUser: Al\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ErrorLogEntry(c.number, c.date, c.time, c.label, c.user, c.reason), c.entry);
  }
}

TEST_F(ErrorTrapTest, LockHeldForAMomentSucceedsOnARetryAndLogsNothing) {
  int calls = 0;
  const std::int32_t before = fp.clock.Ticks();
  const int result = RetryOnLock(trap, [&] {
    if (++calls <= 3) throw RunTimeError(err::kPermissionDenied, "BRELK.LCK held");
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(trap.RetryCount(), 3);
  EXPECT_EQ(fp.clock.Ticks() - before, 3 * TicksForSeconds(2)) << "a 2-second pause before each retry";
  EXPECT_FALSE(fp.files.files.contains(kErrorLogName));
}

TEST_F(ErrorTrapTest, ALocalKeyEndsTheRetryPauseEarly) {
  fp.keyboard.Type(" ");
  const std::int32_t before = fp.clock.Ticks();
  EXPECT_TRUE(trap.RetryAfterLock());
  EXPECT_EQ(fp.clock.Ticks(), before);
}

TEST_F(ErrorTrapTest, ElevenLocksInARowAreLoggedAfterTenRetries) {
  StartComm();
  state.procedureLabel = "Get BBS";
  state.caller.userName = "Mary Ann";
  int calls = 0;
  std::optional<int> code;
  try {
    RetryOnLock(trap, [&]() -> int { ++calls, throw RunTimeError(err::kPermissionDenied, "held"); });
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), 70);
    code = Handle(e.number());
  }
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(trap.RetryCount(), 10);
  ASSERT_TRUE(code.has_value());
  const std::string log = fp.files.files[kErrorLogName];
  EXPECT_NE(log.find("An Error  70  occured in procedure Get BBS\r\nUser: Mary Ann\r\n"), std::string::npos);
  // The count only grows: a later lock is not retried.
  EXPECT_FALSE(trap.RetryAfterLock());
}

TEST_F(ErrorTrapTest, AfterCommStartTheCallerSeesTheMessageAndTheDoorCloses) {
  StartComm();
  fp.clock.SetTimeOfDay(14, 30, 15);  // logged after the 5-second pause
  state.procedureLabel = "Main";
  state.caller.userName = "Mary Ann";
  EXPECT_EQ(Handle(61), 1) << "the BBS is told the door failed";
  const std::string sent = fp.link.TakeSent();
  EXPECT_NE(sent.find("\x1b[0m\x1b[2J"), std::string::npos);
  EXPECT_NE(sent.find("Error #61"), std::string::npos);
  EXPECT_NE(sent.find("has occured and has been logged!"), std::string::npos);
  EXPECT_NE(sent.find("Immediately!"), std::string::npos);
  EXPECT_EQ(sent.find("An Error #61 has occured"), std::string::npos) << "the local line is not sent";
  EXPECT_NE(fp.screen.RowText(10).find("Error #61"), std::string::npos);
  EXPECT_NE(fp.screen.RowText(12).find("Shutting the door Immediately!"), std::string::npos);
  EXPECT_EQ(fp.screen.RowText(1).substr(0, 47), "An Error #61 has occured and has been logged!  ");
  EXPECT_EQ(fp.screen.At(1, 1).attr, 0x0C);
  EXPECT_EQ(fp.files.files[kErrorLogName],
            std::string(78, '=') + "\r\nOn 06-15-1996 at 14:30:20\r\nAn Error  61  occured in procedure Main\r\n"
                                   "User: Mary Ann\r\n  test failure\r\n");
  EXPECT_FALSE(fp.link.open) << "ExitToBbs gave the line back";
}

TEST_F(ErrorTrapTest, BeforeCommStartOnlyTheLocalScreenAndStandardErrorSeeItAtOnce) {
  fp.presenter.console = false;
  reason = "/bbs/DOOR.SYS ends at line 2 of 20";
  const auto code = Handle(62);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(errors.str(),
            "brelk: An Error #62 has occured and has been logged! Procedure: (none yet). "
            "Reason: /bbs/DOOR.SYS ends at line 2 of 20\n");
  EXPECT_EQ(fp.screen.RowText(1).substr(0, 45), "An Error #62 has occured and has been logged!");
  EXPECT_EQ(fp.screen.RowText(2).substr(0, 34), "/bbs/DOOR.SYS ends at line 2 of 20");
  EXPECT_EQ(fp.link.sendCalls, 0u);
  // Nobody reads the screen and the BBS waits for the door: no pause.
  EXPECT_EQ(fp.clock.Ticks(), 0);
  const std::string log = fp.files.files[kErrorLogName];
  EXPECT_NE(log.find("An Error  62  occured in procedure \r\nUser: \r\n  /bbs/DOOR.SYS ends at line 2 of 20\r\n"),
            std::string::npos)
      << "empty label and user before the drop file: " << log;
}

// On a console the line is written too: the platform holds it until the console has put the
// terminal back, where the sysop still sees it.
TEST_F(ErrorTrapTest, EveryFailureLeavesOneLineWithItsLabelAndReason) {
  fp.presenter.console = true;
  StartComm();
  state.procedureLabel = "Check Version";
  reason = "opening BRELK.DAT: Is a directory";
  EXPECT_EQ(Handle(75), 1);
  EXPECT_EQ(errors.str(),
            "brelk: An Error #75 has occured and has been logged! Procedure: Check Version. "
            "Reason: opening BRELK.DAT: Is a directory\n");
}

// A reason holds file names, and a file name any byte: the local screen shows the bytes as
// their glyphs (no escape sequence acts), standard error as \xNN.
TEST_F(ErrorTrapTest, BytesOfAReasonShowAsGlyphsLocallyAndEscapedOnStandardError) {
  reason = "opening \x1b[2J\x07X.DAT: Is a directory";
  Handle(75);
  EXPECT_EQ(fp.screen.At(9, 2).ch, 0x1B);
  EXPECT_EQ(fp.screen.At(13, 2).ch, 0x07);
  EXPECT_NE(errors.str().find("Reason: opening \\x1b[2J\\x07X.DAT: Is a directory\n"), std::string::npos)
      << errors.str();
  const std::string& log = fp.files.files[kErrorLogName];
  EXPECT_NE(log.find("\r\n  opening \\x1b[2J\\x07X.DAT: Is a directory\r\n"), std::string::npos) << log;
}

TEST_F(ErrorTrapTest, TheFiveSecondPauseEndsOnALocalKey) {
  fp.presenter.console = true;
  std::int32_t before = fp.clock.Ticks();
  Handle(57);
  EXPECT_EQ(fp.clock.Ticks() - before, TicksForSeconds(5));
  fp.keyboard.Type("x");
  before = fp.clock.Ticks();
  Handle(57);
  EXPECT_EQ(fp.clock.Ticks(), before);
}

TEST_F(ErrorTrapTest, TwoFailuresOnDifferentDaysAppendTwoEntries) {
  fp.presenter.console = true;
  fp.files.files[kErrorLogName] = "earlier entry\r\n";
  Handle(53);
  fp.clock.Advance(kTicksPerDay);
  Handle(76);
  const std::string log = fp.files.files[kErrorLogName];
  EXPECT_EQ(log.substr(0, 15), "earlier entry\r\n");
  EXPECT_NE(log.find("On 06-15-1996"), std::string::npos);
  EXPECT_NE(log.find("On 06-16-1996"), std::string::npos);
  EXPECT_LT(log.find("  53  "), log.find("  76  "));
}

TEST_F(ErrorTrapTest, AFailureWhileLoggingStillEndsTheCallAndSaysWhatFailed) {
  StartComm();
  state.procedureLabel = "Main";
  reason = "reading BRELK.DAT: Input/output error";
  fp.files.beforeOp = [](const std::string& op, const std::string&) {
    if (op == "append") throw RunTimeError(err::kDiskFull, "writing BRELK.Err: No space left on device");
  };
  EXPECT_TRUE(Handle(57).has_value());
  EXPECT_FALSE(fp.files.files.contains(kErrorLogName));
  EXPECT_FALSE(fp.link.open);
  EXPECT_EQ(errors.str(),
            "brelk: An Error #57 has occured! Procedure: Main. Reason: reading BRELK.DAT: Input/output error. "
            "Not logged: cannot write BRELK.Err: writing BRELK.Err: No space left on device\n");
}

// The call is ending: a time or carrier check inside the error screens must not end it first
// and leave the failure unlogged.
TEST_F(ErrorTrapTest, SupervisionCannotEndTheCallBeforeTheFailureIsLogged) {
  struct TimeIsUp : SupervisionHooks {
    void TimeCheck() override { throw EndOfCall{7}; }
    void IdleChecks() override { throw EndOfCall{7}; }
    void IdleWait() override { throw EndOfCall{7}; }
    int SysopFunctionKey(int code) override { return code; }
    void StartClock(std::int32_t) override {}
  } timeIsUp;
  StartComm();
  terminal.SetHooks(&timeIsUp);
  EXPECT_EQ(Handle(52), 1) << "ended through ExitToBbs with the failure code, not by the check";
  EXPECT_NE(fp.files.files[kErrorLogName].find("  52  "), std::string::npos);
}

}  // namespace
}  // namespace brelk
