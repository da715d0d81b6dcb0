// The real brelk where a call cannot work: a DOOR32.SYS line it cannot use, a failure of the
// error trap under option S, damaged or hostile settings, a negative node, a local call with no
// console. Each ends at once, non-zero, with one clear line on standard error (and an entry in
// BRELK.Err where the trap handles it, or where standard error is the caller's own terminal); a
// start-up message is still on the terminal after the console has put it back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::CallerLine;
using e2e::Door;
using e2e::DoorOptions;
using e2e::ErrorOutput;
using e2e::Lines;
using e2e::TempDir;
using namespace std::chrono_literals;

// A local call on node 1 whose standard error is the console's terminal, as when the sysop
// starts the door by hand.
DoorOptions LocalWithStderrOnConsole() {
  DoorOptions o;
  o.args = {"1"};
  o.caller = CallerLine::kNone;
  o.console = true;
  o.stderrOnConsole = true;
  o.fakeClock = 0;
  return o;
}

void WriteSettings(const TempDir& dir, const std::string& dropFileName, const std::string& nodePath = "") {
  NodeSettings node;
  node.dropFilePath = nodePath;
  e2e::WriteSettingsFiles(dir, e2e::BoardSettings("Quay Street BBS", dropFileName), node);
}

void WriteDoor32(const TempDir& dir, const std::string& commType, const std::string& handle) {
  WriteSettings(dir, "DOOR32.SYS");
  dir.Write("DOOR32.SYS", e2e::Door32("Quay Street BBS", "Tom Hardy", "60", commType, handle));
}

void WriteDorinfo(const TempDir& dir, const std::string& comPort) {
  WriteSettings(dir, "DORINFO#.DEF");
  dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "QUAY STREET BBS", .comPort = comPort, .first = "TOM", .last = "HARDY"}));
}

// Generous: each of these ends within a second. Their doors run on a stopped clock, so a pause
// would never end, and one that a key ends ends on that key.
constexpr auto kAtOnce = 30s;

struct HandleCase {
  const char* commType;
  const char* handle;  // "10" is the harness's socket when caller is kSocket
  CallerLine caller;
  int error;
  const char* says;  // on standard error, after "Reason: "
};

TEST(FailureReportsE2e, ADoor32LineTheDoorCannotUseIsRefusedAtOnceAndLogged) {
  const HandleCase cases[] = {
      {"2", "77", CallerLine::kNone, 52, "DOOR32.SYS handle 77 is not open: Bad file descriptor"},
      {"1", "77", CallerLine::kNone, 52, "DOOR32.SYS handle 77 is not open: Bad file descriptor"},
      {"2", "-1", CallerLine::kNone, 52, "DOOR32.SYS line 2: handle \"-1\" is not a descriptor number"},
      {"1", "99999999999", CallerLine::kNone, 52, "line 2: handle \"99999999999\" is not a descriptor number"},
      {"2", "abc", CallerLine::kSocket, 52, "line 2: handle \"abc\" is not a descriptor number"},
      // The door's standard error is a regular file in the harness; standard input /dev/null.
      {"2", "2", CallerLine::kNone, 52, "DOOR32.SYS handle 2 is a regular file, not a socket (comm type 2, telnet)"},
      {"1", "2", CallerLine::kNone, 52, "handle 2 is a regular file, not a socket or a terminal (comm type 1, serial)"},
      {"2", "0", CallerLine::kNone, 52, "DOOR32.SYS handle 0 is a character device, not a socket"},
      {"9", "10", CallerLine::kSocket, 68, "line 1: comm type 9 is not 0 (local), 1 (serial) or 2 (telnet)"},
  };
  for (const HandleCase& c : cases) {
    for (const char* args : {"1", "1/T"}) {
      SCOPED_TRACE(std::string(c.commType) + " / " + c.handle + " / " + args);
      TempDir dir;
      WriteDoor32(dir, c.commType, c.handle);
      DoorOptions o;
      o.args = {args};
      o.caller = c.caller;
      o.fakeClock = 0;
      Door door(dir, o);
      const auto code = door.WaitExit(kAtOnce);
      ASSERT_TRUE(code) << "still running";
      EXPECT_EQ(*code, 1);
      const std::string err = door.Stderr();
      EXPECT_NE(err.find("brelk: An Error #" + std::to_string(c.error) +
                         " has occured and has been logged! Procedure: Initialize. Reason: "),
                std::string::npos)
          << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(dir.Read("BRELK.Err").find("An Error  " + std::to_string(c.error) + "  occured in procedure Initialize\r\n"
                                           "User: Tom Hardy\r\n"),
                std::string::npos)
          << dir.Read("BRELK.Err");
      EXPECT_EQ(door.CallerBytes(), "") << "nothing was sent on a line that cannot carry the call";
    }
  }
}

// At a console the refusal is on the sysop's screen with its reason, and the same line on the
// terminal once the console has put it back.
TEST(FailureReportsE2e, ARefusedHandleAtTheConsoleIsShownAndLeftOnTheTerminal) {
  TempDir dir;
  WriteDoor32(dir, "2", "77");
  Door door(dir, LocalWithStderrOnConsole());
  ASSERT_TRUE(door.WaitConsole("DOOR32.SYS handle 77 is not open: Bad file descriptor", 10s)) << door.console().Text();
  EXPECT_TRUE(door.console().Contains("An Error #52 has occured and has been logged!"));
  door.SendConsole(" ");  // ends the trap's pause
  EXPECT_EQ(door.WaitExit(kAtOnce), 1);
  EXPECT_TRUE(door.console().Contains("brelk: An Error #52 has occured and has been logged! Procedure: Initialize."))
      << door.console().Text();
}

struct TrapCase {
  const char* name;
  const char* directory;  // the file made a directory
  const char* says;
};

// Under option S there is no console: the BBS's log (standard error) is where the sysop looks.
TEST(FailureReportsE2e, AnErrorTrapFailureUnderOptionSReachesStandardError) {
  const TrapCase cases[] = {
      {"data file", "BRELK.DAT", "Error #75 has occured and has been logged! Procedure: Check Version. Reason: "},
      {"lock file", "BRELK.LCK", "Error #75 has occured and has been logged! Procedure: Check Index. Reason: "},
      {"log itself", "BRELK.Err", nullptr},
  };
  for (const TrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteDorinfo(dir, "COM1");
    std::filesystem::create_directory(dir.PathOf(c.directory));
    if (c.says == nullptr) std::filesystem::create_directory(dir.PathOf("BRELK.DAT"));
    // One entry and no index: the index check rebuilds, under the lock.
    if (std::string(c.directory) == "BRELK.LCK") dir.Write("BRELK.DAT", std::string(481, ' '));
    DoorOptions o;
    o.args = {"1/S"};
    o.fakeClock = 10;  // the trap's 5 seconds for the caller to read, and the RIP probe's 3, pass in a tenth
    Door door(dir, o);
    const auto code = door.WaitExit(15s);  // the caller is given the trap's 5 seconds to read
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    const std::string err = door.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (c.says) {
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_NE(err.find(c.directory), std::string::npos) << "the failing file is named: " << err;
      EXPECT_NE(dir.Read("BRELK.Err").find("An Error  75  occured"), std::string::npos);
    } else {
      // BRELK.Err cannot be written: the line still says what the failure was.
      EXPECT_NE(err.find("An Error #75 has occured! Procedure: Check Version. Reason: "), std::string::npos) << err;
      EXPECT_NE(err.find("BRELK.DAT"), std::string::npos) << err;
      EXPECT_NE(err.find("Not logged: cannot write BRELK.Err: "), std::string::npos) << err;
    }
  }
}

TEST(FailureReportsE2e, AStartUpMessageOnATerminalIsStillThereAfterTheExit) {
  TempDir dir;
  Door door(dir, LocalWithStderrOnConsole());
  ASSERT_TRUE(door.WaitConsole("ERROR: QOVCFG.DAT Not Found!", 10s)) << door.console().Text();
  door.SendConsole(" ");  // ends the pause
  EXPECT_EQ(door.WaitExit(kAtOnce), 1);
  const std::string line = "brelk: ERROR: QOVCFG.DAT Not Found!  Run BRELK /C to create it.";
  EXPECT_TRUE(door.console().Contains(line)) << door.console().Text();
  // Written once the full-screen mode was left, not drawn over by it.
  const std::string& bytes = door.ConsoleBytes();
  EXPECT_GT(bytes.find(line), bytes.rfind("\x1b[?1049l")) << bytes;
}

struct StartupCase {
  const char* name;
  std::string settings;  // QOVCFG.DAT
  std::vector<std::string> args;
  CallerLine caller;
  const char* line;  // the whole of standard error
};

TEST(FailureReportsE2e, StartUpFailuresEndAtOnceWithOneClearLine) {
  ProgramSettings plain;
  plain.dropFileName = "DORINFO#.DEF";
  ProgramSettings hostile = plain;
  hostile.dropFileName = "\x1b[2J\x9b" "1mD.SYS";
  const StartupCase cases[] = {
      {"control bytes in the settings' texts", Bytes(EncodeProgramSettings(hostile)), {"1/S"}, CallerLine::kPty,
       "brelk: ERROR: /bbs/\\x1b]0;owned\\x07/\\x1b[2J\\x9b1mD.SYS not found or BBS type not recognized\n"},
      {"an empty settings file", "", {"1/S"}, CallerLine::kPty,
       "brelk: ERROR: QOVCFG.DAT Is Damaged!  It holds 0 bytes, less than one 540-byte record.  Run BRELK /C to "
       "create it.\n"},
      {"a settings file of 50 bytes", std::string(50, 'x'), {"1"}, CallerLine::kNone,
       "brelk: ERROR: QOVCFG.DAT Is Damaged!  It holds 50 bytes, less than one 540-byte record.  Run BRELK /C to "
       "create it.\n"},
      {"a negative node", Bytes(EncodeProgramSettings(plain)), {"-1/S"}, CallerLine::kPty,
       "brelk: ERROR: Node -1 NOT Defined!  Run BRELK /C to set it up.\n"},
      // As a new user tries it: the local call's output piped through tee.
      {"a local call with no console", Bytes(EncodeProgramSettings(plain)), {"1"}, CallerLine::kNone,
       "brelk: ERROR: A local call (com port 0) needs a console!  Standard input and output must be a terminal.\n"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("QOVCFG.DAT", c.settings);
    NodeSettings node;
    if (c.settings == Bytes(EncodeProgramSettings(hostile))) node.dropFilePath = "/bbs/\x1b]0;owned\x07/";
    dir.Write("QOVNODE.DAT", Bytes(EncodeNodeSettings(node)));
    dir.Write("DORINFO1.DEF", Lines({"BBS", "SYSOP", "SMITH", "COM0", "0", "0", "TOM", "HARDY", "", "1", "50", "60"}));
    DoorOptions o;
    o.args = c.args;
    o.caller = c.caller;
    o.fakeClock = 0;
    Door door(dir, o);
    const auto code = door.WaitExit(kAtOnce);
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(door.Stderr(), c.line);
    EXPECT_FALSE(dir.Exists("BRELK.Err")) << dir.Read("BRELK.Err");
    EXPECT_EQ(door.CallerBytes(), "");
  }
}

struct CallerStderrCase {
  const char* name;
  ErrorOutput stderrTo;
  bool onCallersTerminal;
};

// A BBS that runs the door on a pty may leave standard error on the caller's terminal too: the
// start-up failure must not reach the caller's screen (paths and all) and is logged in BRELK.Err
// with its reason. Standard error of its own still gets the line, and stays its one record.
TEST(FailureReportsE2e, AStartUpFailureUnderOptionSNeverReachesTheCallersTerminal) {
  const CallerStderrCase cases[] = {
      {"the caller's pty", ErrorOutput::kCallerPty, true},
      {"the caller's pty as /dev/tty", ErrorOutput::kCallerDevTty, true},
      {"a pipe of its own", ErrorOutput::kPipe, false},
  };
  const std::string error = "ERROR: /nowhere/DOOR.SYS not found or BBS type not recognized";
  for (const CallerStderrCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSettings(dir, "DOOR.SYS", "/nowhere/");
    DoorOptions o;
    o.args = {"1/S"};
    o.stderrTo = c.stderrTo;
    o.fakeClock = 0;
    Door door(dir, o);
    const auto code = door.WaitExit(kAtOnce);
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(door.CallerBytes(), "") << "nothing before communications start, on any line";
    if (c.onCallersTerminal) {
      EXPECT_NE(dir.Read("BRELK.Err").find("An Error  53  occured in procedure Read Drop File\r\nUser: \r\n  " + error +
                                           "\r\n"),
                std::string::npos)
          << dir.Read("BRELK.Err");
    } else {
      EXPECT_EQ(door.Stderr(), "brelk: " + error + "\n");
      EXPECT_FALSE(dir.Exists("BRELK.Err")) << dir.Read("BRELK.Err");
    }
  }
}

}  // namespace
}  // namespace brelk
