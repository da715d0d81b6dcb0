// The real brelk started as a BBS starts it: with each kind of drop file (as Linux packages name
// them, in any letter case), checked by the caller record where it shows (the console's status
// bar, what the caller receives), and the start-up failures a BBS's log must see.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
using e2e::TempDir;
using namespace std::chrono_literals;

void WriteSettings(const TempDir& dir, const std::string& dropFileName, const std::string& nodePath, int nodes = 1) {
  ProgramSettings s = e2e::BoardSettings("The Harbour", dropFileName);
  s.sysopAlias = "Harbourmaster";
  s.nodeCount = static_cast<std::int16_t>(nodes);
  NodeSettings node;
  node.dropFilePath = nodePath;
  e2e::WriteSettingsFiles(dir, s, node);
}

// count lines, empty except the ones given, joined by end.
std::string DropFile(int count, std::initializer_list<std::pair<int, std::string>> set, const std::string& end) {
  std::vector<std::string> lines(static_cast<std::size_t>(count));
  for (const auto& [n, text] : set) lines[static_cast<std::size_t>(n - 1)] = text;
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

struct LocalCase {
  const char* dropFileName;
  const char* onDisk;
  std::string text;
  const char* user;
  const char* sec;
  const char* minutes;
};

TEST(StartupE2e, EachDropFileShowsItsCallerOnTheConsole) {
  const LocalCase cases[] = {
      {"DORINFO#.DEF", "dorinfo1.def",
       DropFile(13, {{4, "COM0"}, {5, "0 BAUD"}, {7, "MARY"}, {8, "ANN"}, {10, "1"}, {11, "50"}, {12, "45"}}, "\r\n"),
       "Mary Ann", "50", "45"},
      {"DOOR.SYS", "door.sys",
       DropFile(52, {{1, "COM0:"}, {2, "0"}, {10, "JOHN O'NEIL-SMITH"}, {15, "100"}, {19, "30"}, {20, "GR"}}, "\n"),
       "John O'Neil-Smith", "100", "30"},
      {"SFDOORS.DAT", "SFDoors.dat",
       DropFile(11, {{2, "mARY ann"}, {5, "0"}, {6, "0"}, {7, "20"}, {10, "TRUE"}, {11, "10"}}, "\r\n"),
       "Mary Ann", "10", "20"},
      {"CHAIN.TXT", "chain.txt",
       DropFile(30, {{2, "sysop"}, {11, "255"}, {14, "1"}, {16, "1800"}, {20, "0"}, {21, "0"}}, "\n"),
       "Sysop", "255", "30"},
      {"DOOR32.SYS", "DOOR32.SYS",
       DropFile(11, {{1, "0"}, {2, "0"}, {3, "0"}, {6, "Mary Ann Smith"}, {7, ""}, {8, "20"}, {9, "15"}, {10, "1"},
                     {11, "1"}}, "\r\n"),
       "Mary Ann Smith", "20", "15"},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.onDisk);
    TempDir dir;
    WriteSettings(dir, c.dropFileName, dir.path() + "/node1/");
    std::filesystem::create_directory(dir.PathOf("node1"));
    dir.Write(std::string("node1/") + c.onDisk, c.text);
    DoorOptions o;
    o.args = {"1"};
    o.caller = CallerLine::kNone;
    o.console = true;
    Door door(dir, o);
    ASSERT_TRUE(door.WaitConsole("Env:Linux", 10s)) << door.console().Text() << door.Stderr();
    const std::string bar = door.console().Row(25);
    EXPECT_NE(bar.find(std::string("User:") + c.user + " *"), std::string::npos) << bar;
    EXPECT_NE(bar.find("Baud:Local Mode"), std::string::npos) << bar;
    EXPECT_NE(bar.find(std::string("Sec:") + c.sec), std::string::npos) << bar;
    EXPECT_NE(bar.find(std::string("Time:") + c.minutes), std::string::npos) << bar;
    EXPECT_TRUE(door.console().Contains("Main Menu"));
    door.SendConsoleChar('x', VTERM_MOD_ALT);  // the sysop sends the caller back at once
    EXPECT_EQ(door.WaitExit(), 0) << door.Stderr();
    EXPECT_FALSE(dir.Exists("BRELK.Err")) << dir.Read("BRELK.Err");
  }
}

TEST(StartupE2e, OptionSCallerOnStandardIoGetsTheMenuAndTheGoodBye) {
  TempDir dir;
  WriteSettings(dir, "DORINFO#.DEF", "");  // a blank path: the door directory
  dir.Write("Dorinfo1.Def", DropFile(13, {{4, "COM1"}, {5, "19200 BAUD,N,8,1"}, {7, "mARY"}, {8, "ann"}, {10, "1"},
                                          {11, "50"}, {12, "45"}}, "\n"));
  DoorOptions o;
  o.args = {"1/s"};
  Door door(dir, o);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text() << door.Stderr();
  door.SendCaller("q");
  ASSERT_TRUE(door.WaitCaller("Good Bye Mary Ann.")) << door.caller().Text();
  EXPECT_TRUE(door.WaitCaller("Now returning you to The Harbour."));
  EXPECT_EQ(door.WaitExit(), 0) << door.Stderr();
}

TEST(StartupE2e, Door32CallerOnItsSocketWithTheConsoleWatching) {
  TempDir dir;
  WriteSettings(dir, "DOOR32.SYS", "./");
  dir.Write("door32.sys", DropFile(11, {{1, "2"}, {2, std::to_string(e2e::kCallerDescriptor)}, {3, "38400"},
                                        {4, "Mystic"}, {6, "Mary Ann Smith"}, {7, "harbour guest"}, {8, "20"},
                                        {9, "15"}, {10, "1"}, {11, "1"}}, "\r\n"));
  DoorOptions o;
  o.args = {"1"};
  o.caller = CallerLine::kSocket;
  o.console = true;
  Door door(dir, o);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text() << door.Stderr();
  ASSERT_TRUE(door.WaitConsole("Env:Linux"));
  const std::string bar = door.console().Row(25);
  EXPECT_NE(bar.find("User:Harbour Guest *"), std::string::npos) << bar;
  EXPECT_NE(bar.find("Baud:38400"), std::string::npos) << bar;
  EXPECT_NE(bar.find("Sec:20"), std::string::npos) << bar;
  door.SendCaller("Q");
  ASSERT_TRUE(door.WaitCaller("Good Bye Harbour Guest.")) << door.caller().Text();
  EXPECT_EQ(door.WaitExit(), 0) << door.Stderr();
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  bool settings, nodes;
  const char* stderrLine;
};

TEST(StartupE2e, FailuresWithoutAConsoleReachStandardError) {
  const FailureCase cases[] = {
      {"empty tail", {}, false, false, "brelk: Invalid Usage!  Proper Usage: BRELK <node>  or: BRELK /C\n"},
      {"no program settings", {"1/S"}, false, false, "brelk: ERROR: QOVCFG.DAT Not Found!  Run BRELK /C to create it.\n"},
      {"no node settings", {"1/S"}, true, false, "brelk: ERROR: QOVNODE.DAT Not Found!  Run BRELK /C to create it.\n"},
      {"node not defined", {"2/S"}, true, true, "brelk: ERROR: Node 2 NOT Defined!  Run BRELK /C to set it up.\n"},
      {"no drop file", {"1/S"}, true, true,
       "brelk: ERROR: /nowhere/DOOR.SYS not found or BBS type not recognized\n"},
      {"local test without a console", {"0"}, true, true, "brelk: ERROR!  Node Specified Not Valid."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.settings) WriteSettings(dir, "DOOR.SYS", "/nowhere/");
    if (c.settings && !c.nodes) std::remove(dir.PathOf("QOVNODE.DAT").c_str());
    DoorOptions o;
    o.args = c.args;
    o.caller = !c.args.empty() && c.args[0].find("/S") != std::string::npos ? CallerLine::kPty : CallerLine::kNone;
    o.fakeClock = 0;  // stopped: a pause would keep the BBS waiting for ever
    Door door(dir, o);
    const auto code = door.WaitExit(30s);  // no pause keeps the BBS waiting
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_NE(door.Stderr().find(c.stderrLine), std::string::npos) << door.Stderr();
    EXPECT_EQ(door.CallerBytes(), "");  // nothing reaches a caller before communications start
  }
}

TEST(StartupE2e, ShortDropFileIsLoggedByTheErrorTrap) {
  TempDir dir;
  WriteSettings(dir, "DOOR.SYS", "");
  dir.Write("DOOR.SYS", "COM1:\r\n19200\r\n");
  DoorOptions o;
  o.args = {"1/S"};
  Door door(dir, o);
  const auto code = door.WaitExit(15s);
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_NE(door.Stderr().find("An Error #62 has occured and has been logged!"), std::string::npos) << door.Stderr();
  const std::string log = dir.Read("BRELK.Err");
  EXPECT_NE(log.find("An Error  62  occured in procedure \r\nUser: \r\n"), std::string::npos) << log;
  EXPECT_FALSE(dir.Exists("brelk-node1.sock")) << "the attached-console socket goes with the door";
}

}  // namespace
}  // namespace brelk
