// Start-up as a whole on the fake platform: the failure screens and their order, the run-mode
// dispatch, failures handed to the error trap, and calls that start from each kind of drop file.
#include "startup/door.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "platform/fake/fake_platform.h"
#include "support/bounded_multitasker.h"

namespace brelk {
namespace {

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

struct DoorTest : ::testing::Test {
  FakePlatform fake;
  test_support::BoundedMultitasker multitasker{fake.clock, 2000000, "the door waited for input the test never gave"};
  Platform platform = fake.With(multitasker);
  std::ostringstream errors;

  int Run(const std::string& tail) { return RunDoor(tail, platform, errors); }
  std::string Row(int row) const {
    std::string r = fake.screen.RowText(row);
    return r.erase(r.find_last_not_of(' ') + 1);
  }
  std::uint8_t Attr(int col, int row) const { return fake.screen.At(col, row).attr; }
  std::string& File(const std::string& name) { return fake.files.files[name]; }

  void Settings(const std::string& dropFileName, const std::vector<std::string>& nodePaths) {
    ProgramSettings s;
    s.boardName = "The Harbour";
    s.sysopAlias = "Harbourmaster";
    s.nodeCount = static_cast<std::int16_t>(nodePaths.size());
    s.dropFileName = dropFileName;
    SaveProgramSettings(fake.files, s);
    File(kNodeSettingsFile) = "";
    for (const std::string& path : nodePaths) {
      NodeSettings n;
      n.dropFilePath = path;
      const auto rec = EncodeNodeSettings(n);
      File(kNodeSettingsFile).append(rec.begin(), rec.end());
    }
  }
};

TEST_F(DoorTest, EmptyTailShowsTheUsageScreen) {
  EXPECT_NE(Run("   "), 0);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "Invalid Usage!");
  EXPECT_EQ(Attr(1, 2), 12);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "Proper Usage: BRELK <node>");
  EXPECT_EQ(Row(5), "          or: BRELK /C");
  EXPECT_EQ(Attr(1, 4), 10);
  EXPECT_EQ(fake.presenter.beeps, 1);
  // No console: the BBS's log gets it as one line, and nobody is kept waiting for the pause.
  EXPECT_EQ(errors.str(), "brelk: Invalid Usage!  Proper Usage: BRELK <node>  or: BRELK /C\n");
  EXPECT_EQ(fake.clock.Ticks(), 0);
}

TEST_F(DoorTest, AtAConsoleTheStartUpMessagesPause) {
  fake.presenter.console = true;
  EXPECT_NE(Run(""), 0);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(4));
  EXPECT_LT(fake.clock.Ticks(), TicksForSeconds(5));
  fake.clock.SetTicks(0);
  EXPECT_NE(Run("1"), 0);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(5));
}

// The console's screen is gone once the terminal is put back, so the line goes to standard
// error at a console too (the Linux platform holds it until then).
TEST_F(DoorTest, StartUpPausesEndOnALocalKeyAndTheMessageStillReachesStandardError) {
  fake.presenter.console = true;
  fake.keyboard.Type(" ");
  const std::int32_t start = fake.clock.Ticks();
  EXPECT_NE(Run(""), 0);
  EXPECT_LT(fake.clock.Ticks() - start, 5);
  EXPECT_EQ(errors.str(), "brelk: Invalid Usage!  Proper Usage: BRELK <node>  or: BRELK /C\n");
}

TEST_F(DoorTest, MissingSettingsFiles) {
  EXPECT_NE(Run("1"), 0);
  EXPECT_EQ(Row(2), "ERROR: QOVCFG.DAT Not Found!");
  EXPECT_EQ(Attr(1, 2), 12);
  EXPECT_EQ(Row(4), "Run BRELK /C to create it.");
  EXPECT_EQ(Attr(1, 4), 10);
  EXPECT_EQ(fake.presenter.beeps, 2);
  EXPECT_EQ(errors.str(), "brelk: ERROR: QOVCFG.DAT Not Found!  Run BRELK /C to create it.\n");

  SaveProgramSettings(fake.files, ProgramSettings{});
  errors.str("");
  EXPECT_NE(Run("1"), 0);
  EXPECT_EQ(Row(2), "ERROR: QOVNODE.DAT Not Found!");
  EXPECT_EQ(Row(4), "Run BRELK /C to create it.");
  EXPECT_EQ(errors.str(), "brelk: ERROR: QOVNODE.DAT Not Found!  Run BRELK /C to create it.\n");
}

TEST_F(DoorTest, NodeAboveTheRecordCountIsNotDefined) {
  Settings("DOOR.SYS", {"/n1/", "/n2/", "/n3/"});
  File(kNodeSettingsFile) += std::string(157, 'p');  // a part record does not count
  EXPECT_NE(Run("4"), 0);
  EXPECT_EQ(Row(2), "ERROR: Node 4 NOT Defined!");
  EXPECT_EQ(Row(4), "Run BRELK /C to set it up.");
  EXPECT_EQ(errors.str(), "brelk: ERROR: Node 4 NOT Defined!  Run BRELK /C to set it up.\n");
  // Node 3 is defined: start-up goes on to its drop file.
  errors.str("");
  EXPECT_NE(Run("3"), 0);
  EXPECT_EQ(Row(2), "ERROR: /n3/DOOR.SYS not found or BBS type not recognized");
}

TEST_F(DoorTest, DropFileErrorEndsAtOnceWithoutAPause) {
  Settings("DORINFO#.DEF", {"/bbs/node1/", "/bbs/node2/"});
  const std::int32_t start = fake.clock.Ticks();
  EXPECT_NE(Run("2/X"), 0);  // an unknown option letter is ignored
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "ERROR: /bbs/node2/DORINFO2.DEF not found or BBS type not recognized");
  EXPECT_EQ(Attr(1, 2), 12);
  EXPECT_EQ(fake.clock.Ticks(), start);
  EXPECT_EQ(errors.str(), "brelk: ERROR: /bbs/node2/DORINFO2.DEF not found or BBS type not recognized\n");
  EXPECT_FALSE(fake.link.open);
}

// The path is the settings files' bytes: its control bytes are glyphs on the console, never
// sequences that act on it, and a path longer than a row goes on in the next.
TEST_F(DoorTest, DropFilePathWithControlBytesShowsThemAsGlyphs) {
  const std::string dir = "/bbs/\x1b[2J\x1b[1;1H" + std::string(34, 'n') + "/";  // the field's 50 bytes
  Settings("DORINFO#.DEF", {dir});
  EXPECT_NE(Run("1"), 0);
  const std::string error = "ERROR: " + dir + "DORINFO1.DEF not found or BBS type not recognized";
  EXPECT_EQ(Row(1), "");
  std::string firstRow = error.substr(0, 80);
  firstRow.erase(firstRow.find_last_not_of(' ') + 1);
  EXPECT_EQ(Row(2), firstRow);
  EXPECT_EQ(Row(3), error.substr(80));
  EXPECT_EQ(Attr(1, 3), 12);
  EXPECT_EQ(fake.screen.At(13, 2).ch, 0x1b);
}

TEST_F(DoorTest, UnknownDropFileNameIsTheSameError) {
  Settings("EXITINFO.BBS", {"/bbs/"});
  File("/bbs/EXITINFO.BBS") = CrLf(std::vector<std::string>(40, "1"));
  EXPECT_NE(Run("1"), 0);
  EXPECT_EQ(Row(2), "ERROR: /bbs/EXITINFO.BBS not found or BBS type not recognized");
}

// Where standard error is the caller's own line the platform silences it, and the start-up
// failures it alone recorded go to BRELK.Err too: the step's label, the nearest error number
// and the line as the reason. Where the line reaches the BBS's log, it stays the one record.
TEST_F(DoorTest, StartUpFailuresAreLoggedWhereStandardErrorReachesNobody) {
  struct Case {
    const char* name;
    std::function<void(DoorTest&)> lay;
    const char* tail;
    std::string entry;  // after the date line
  };
  const Case cases[] = {
      {"no program settings", [](DoorTest&) {}, "1/S",
       "An Error  53  occured in procedure Read QOVCFG.DAT\r\nUser: \r\n"
       "  ERROR: QOVCFG.DAT Not Found!  Run BRELK /C to create it.\r\n"},
      {"damaged program settings", [](DoorTest& t) { t.File(kProgramSettingsFile) = std::string(50, 'x'); }, "1/S",
       "An Error  62  occured in procedure Read QOVCFG.DAT\r\nUser: \r\n"
       "  ERROR: QOVCFG.DAT Is Damaged!  It holds 50 bytes, less than one 540-byte record.  Run BRELK /C to "
       "create it.\r\n"},
      {"no node settings",
       [](DoorTest& t) {
         t.Settings("DOOR.SYS", {});
         t.fake.files.files.erase(kNodeSettingsFile);
       },
       "1/S",
       "An Error  53  occured in procedure Read QOVNODE.DAT\r\nUser: \r\n"
       "  ERROR: QOVNODE.DAT Not Found!  Run BRELK /C to create it.\r\n"},
      {"node not defined", [](DoorTest& t) { t.Settings("DOOR.SYS", {"/n1/"}); }, "2/S",
       "An Error  63  occured in procedure Read QOVNODE.DAT\r\nUser: \r\n"
       "  ERROR: Node 2 NOT Defined!  Run BRELK /C to set it up.\r\n"},
      {"no drop file, its path's bytes escaped", [](DoorTest& t) { t.Settings("DORINFO#.DEF", {"/bbs/\x1b[2J\r\n/"}); },
       "1/S",
       "An Error  53  occured in procedure Read Drop File\r\nUser: \r\n"
       "  ERROR: /bbs/\\x1b[2J\\x0d\\x0a/DORINFO1.DEF not found or BBS type not recognized\r\n"},
      {"local test mode", [](DoorTest& t) { t.Settings("DOOR.SYS", {"/n1/"}); }, "0/S",
       "An Error  68  occured in procedure Local Test\r\nUser: \r\n"
       "  ERROR!  Node Specified Not Valid.  Proper Syntax:  <Program> <node>  (local test mode needs a console)\r\n"},
      // The drop file has been read: its user is named, as the trap names one before the call.
      {"local call",
       [](DoorTest& t) {
         t.Settings("DORINFO#.DEF", {"/bbs/"});
         t.File("/bbs/DORINFO1.DEF") =
             CrLf({"BBS", "SYSOP", "SMITH", "COM0", "0", "0", "TOM", "HARDY", "", "1", "50", "60"});
       },
       "1",
       "An Error  68  occured in procedure Local Call\r\nUser: TOM HARDY\r\n"
       "  ERROR: A local call (com port 0) needs a console!  Standard input and output must be a terminal.\r\n"},
  };
  for (const Case& c : cases) {
    for (const ErrorLines lines : {ErrorLines::kWritten, ErrorLines::kSilenced}) {
      const bool silenced = lines == ErrorLines::kSilenced;
      SCOPED_TRACE(std::string(c.name) + (silenced ? ", silenced" : ", written"));
      fake.files.files.clear();
      errors.str("");
      c.lay(*this);
      EXPECT_EQ(RunDoor(c.tail, platform, errors, lines), 1);
      const std::string line = errors.str();
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
      if (!silenced) {
        EXPECT_FALSE(fake.files.files.count(kErrorLogName)) << File(kErrorLogName);
        continue;
      }
      const std::string& log = File(kErrorLogName);
      ASSERT_GT(log.size(), 80u) << log;
      EXPECT_EQ(log.substr(0, 80), std::string(78, '=') + "\r\n");
      const std::size_t date = log.find("\r\n", 80) + 2;  // the date line's form is the trap's
      EXPECT_EQ(log.substr(date), c.entry);
    }
  }
}

// The usage text answers a command line; it is no failure of a call.
TEST_F(DoorTest, TheUsageTextIsNeverLogged) {
  EXPECT_EQ(RunDoor("", platform, errors, ErrorLines::kSilenced), 1);
  EXPECT_FALSE(fake.files.files.count(kErrorLogName)) << File(kErrorLogName);
}

// Nobody hears of a failure to write the log itself; the run still ends as a start-up failure,
// not in the error trap's screens.
TEST_F(DoorTest, AStartUpEntryThatCannotBeWrittenStillEndsTheRun) {
  fake.files.beforeOp = [](const std::string& op, const std::string&) {
    if (op == "append") throw RunTimeError(err::kDiskFull, "writing BRELK.Err: No space left on device");
  };
  EXPECT_EQ(RunDoor("1/S", platform, errors, ErrorLines::kSilenced), 1);
  EXPECT_EQ(Row(2), "ERROR: QOVCFG.DAT Not Found!");
  EXPECT_EQ(errors.str(), "brelk: ERROR: QOVCFG.DAT Not Found!  Run BRELK /C to create it.\n");
}

TEST_F(DoorTest, OptionCEntersConfigurationModeWithoutSettingsFiles) {
  fake.presenter.console = true;
  for (const char* tail : {"/c", "/C", "2/C", "2 /c", "x/c"}) {
    fake.keyboard.Type("Q");
    EXPECT_EQ(Run(tail), 0) << tail;
    EXPECT_EQ(fake.keyboard.Pending(), 0u) << tail;
  }
  EXPECT_FALSE(fake.files.files.count(kProgramSettingsFile));
}

TEST_F(DoorTest, ConfigurationModeNeedsATerminal) {
  EXPECT_NE(Run("/C"), 0);
  EXPECT_NE(errors.str().find("needs a terminal"), std::string::npos);
}

TEST_F(DoorTest, ZeroTailOffersLocalTestModeWithoutReadingANode) {
  fake.presenter.console = true;
  Settings("DOOR.SYS", {});  // no node records at all
  for (const char* tail : {"0", "X", "0/X"}) {
    fake.keyboard.Type("n");
    EXPECT_EQ(Run(tail), 0) << tail;
    EXPECT_EQ(Row(12).substr(23), "ERROR!  Node Specified Not Valid.") << tail;
  }
  EXPECT_EQ(errors.str(), "");
}

TEST_F(DoorTest, LocalTestModeNeedsAConsole) {
  Settings("DOOR.SYS", {"/n1/"});
  fake.keyboard.Type("y");
  EXPECT_NE(Run("0"), 0);
  EXPECT_NE(errors.str().find("ERROR!  Node Specified Not Valid."), std::string::npos);
  EXPECT_EQ(fake.keyboard.Pending(), 1u);
}

TEST_F(DoorTest, ANegativeNodeIsNotDefined) {
  Settings("DOOR.SYS", {"/n1/"});
  for (const char* tail : {"-1", "-1/S", "-7"}) {
    errors.str("");
    EXPECT_NE(Run(tail), 0) << tail;
    const std::string node = std::string(tail).substr(0, 2);
    EXPECT_EQ(Row(2), "ERROR: Node " + node + " NOT Defined!") << tail;
    EXPECT_EQ(errors.str(), "brelk: ERROR: Node " + node + " NOT Defined!  Run BRELK /C to set it up.\n");
  }
  EXPECT_FALSE(fake.files.files.count("BRELK.Err")) << File("BRELK.Err");
}

TEST_F(DoorTest, ShortDropFileIsErrorSixtyTwoInTheTrap) {
  Settings("DOOR.SYS", {"/bbs/"});
  File("/bbs/door.sys") = CrLf({"COM1:", "2400", "x"});
  EXPECT_NE(Run("1"), 0);
  const std::string& log = File("BRELK.Err");
  EXPECT_NE(log.find("An Error  62  occured in procedure \r\nUser: \r\n"), std::string::npos) << log;
  EXPECT_FALSE(fake.link.open);
}

// A fault of the C++ library is logged and ends the run like any other failure, never an abort.
TEST_F(DoorTest, LibraryFaultsReachTheTrap) {
  struct Case {
    std::function<void()> fault;
    const char* logged;
  };
  const Case cases[] = {
      {[] { throw std::out_of_range("substr"); }, "An Error  9  occured"},
      {[] { throw std::logic_error("bad state"); }, "An Error  5  occured"},
  };
  for (const Case& c : cases) {
    fake.files.files.clear();
    Settings("DOOR.SYS", {"/n1/"});
    fake.files.beforeOp = [&](const std::string& op, const std::string& path) {
      if (op == "open" && path == "QOVCFG.DAT") c.fault();
    };
    EXPECT_EQ(Run("1"), 1);
    fake.files.beforeOp = nullptr;
    EXPECT_NE(File("BRELK.Err").find(c.logged), std::string::npos) << File("BRELK.Err");
  }
}

// Shorter than its record, the file would read as blank settings and the drop file would be
// blamed; longer, it still reads as its first record.
TEST_F(DoorTest, AProgramSettingsFileShorterThanItsRecordIsDamaged) {
  struct Case {
    std::size_t length;
    bool damaged;
  };
  for (const Case c : {Case{0, true}, Case{50, true}, Case{539, true}, Case{540, false}, Case{777, false}}) {
    File(kProgramSettingsFile) = std::string(c.length, '\xff');
    File(kNodeSettingsFile) = std::string(158 * 2 + 5, '\x00');  // a part record is still accepted
    errors.str("");
    EXPECT_NE(Run("2"), 0) << c.length;
    if (c.damaged) {
      EXPECT_EQ(Row(2), "ERROR: QOVCFG.DAT Is Damaged!") << c.length;
      EXPECT_EQ(Row(3), "It holds " + std::to_string(c.length) + " bytes, less than one 540-byte record.");
      EXPECT_EQ(Row(5), "Run BRELK /C to create it.");
      EXPECT_EQ(errors.str(), "brelk: ERROR: QOVCFG.DAT Is Damaged!  It holds " + std::to_string(c.length) +
                                  " bytes, less than one 540-byte record.  Run BRELK /C to create it.\n");
    } else {
      // The garbage name holds no "#" and no known type: the drop-file error, not a crash.
      EXPECT_NE(Row(2).find("not found or BBS type not recognized"), std::string::npos) << c.length;
    }
  }
}

// Settings texts are bytes from a file: the console shows them as their glyphs, standard error
// as \xNN, so no control byte or escape sequence reaches the BBS's log or terminal raw.
TEST_F(DoorTest, ControlBytesOfTheSettingsReachStandardErrorEscaped) {
  Settings("DOOR\x1b[2J.SYS", {"/n1/\x07\x9b"});
  EXPECT_NE(Run("1"), 0);
  EXPECT_EQ(errors.str(), "brelk: ERROR: /n1/\\x07\\x9bDOOR\\x1b[2J.SYS not found or BBS type not recognized\n");
}

TEST_F(DoorTest, ALocalCallWithoutAConsoleIsRefusedAtStartUp) {
  Settings("DORINFO#.DEF", {"/bbs/"});
  File("/bbs/DORINFO1.DEF") = CrLf({"BBS", "SYS", "OP", "COM0", "0", "0", "ANN", "LEE", "", "1", "5", "9"});
  EXPECT_NE(Run("1"), 0);
  EXPECT_EQ(errors.str(),
            "brelk: ERROR: A local call (com port 0) needs a console!  Standard input and output must be a terminal.\n");
  EXPECT_FALSE(fake.link.open);
  EXPECT_EQ(multitasker.releases, 0) << "the idle wait never ran";
}

// Calls that start: the sysop ends each one with Alt-X as soon as the main menu's status bar is
// up (its environment name is set after the call has started), and the bar is kept to check.
class EndAtTheMenu : public Multitasker {
 public:
  EndAtTheMenu(FakePlatform& fake) : fake_(fake) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    fake_.clock.Advance(1);
    if (++releases_ > 2000000) throw std::runtime_error("the call never reached the main menu");
    if (statusBar.empty() && fake_.screen.RowText(25).find("Env:Linux") != std::string::npos) {
      statusBar = fake_.screen.RowText(25);
      fake_.keyboard.PressAlt(scan::kAltX);
    }
  }
  std::string statusBar;

 private:
  FakePlatform& fake_;
  long releases_ = 0;
};

struct CallTest : DoorTest {
  EndAtTheMenu ender{fake};
  Platform callPlatform = fake.With(ender);
  int Call(const std::string& tail) { return RunDoor(tail, callPlatform, errors); }
  // A status-bar field: from col, width columns, trailing blanks dropped.
  std::string Bar(int col, int width) const {
    std::string f = ender.statusBar.substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(width));
    return f.erase(f.find_last_not_of(' ') + 1);
  }
  // The user field: the name and a blank over the label's row of asterisks.
  std::string BarUser() const {
    const std::string f = ender.statusBar.substr(6, 24);
    return f.substr(0, f.find(" *"));
  }
};

std::vector<std::string> Filled(int count, std::initializer_list<std::pair<int, std::string>> set) {
  std::vector<std::string> lines(static_cast<std::size_t>(count), "");
  for (const auto& [n, text] : set) lines[static_cast<std::size_t>(n - 1)] = text;
  return lines;
}

TEST_F(CallTest, EachDropFileStartsTheCallWithItsCaller) {
  struct Case {
    const char* dropFileName;
    const char* onDisk;  // as a Linux BBS may write it
    std::string text;
    const char* user;
    const char* baud;
    const char* sec;
    const char* time;
    int port;
    int descriptor;
  };
  const Case cases[] = {
      {"DORINFO#.DEF", "dorinfo1.def",
       CrLf(Filled(13, {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {7, "MARY"}, {8, "ANN"}, {10, "1"}, {11, "50"}, {12, "45"}})),
       "Mary Ann", "2400 BAUD,N,", "50", "45", 1, -1},
      {"DOOR.SYS", "Door.Sys",
       CrLf(Filled(52, {{1, "COM2:"}, {2, "14400"}, {10, "JOHN O'NEIL-SMITH"}, {15, "100"}, {19, "30"}, {20, "GR"}})),
       "John O'Neil-Smith", "14400", "100", "30", 2, -1},
      {"SFDOORS.DAT", "SFDOORS.DAT",
       CrLf(Filled(11, {{2, "mARY ann"}, {5, "0"}, {6, "3"}, {7, "20"}, {10, "TRUE"}, {11, "10"}})),
       "Mary Ann", "Local Mode", "10", "20", 0, -1},
      {"CHAIN.TXT", "chain.txt",
       // LF line ends, as Linux packages write them.
       [] {
         std::string t;
         for (const auto& l : Filled(30, {{2, "sysop"}, {11, "255"}, {14, "1"}, {16, "1800"}, {20, "9600"}, {21, "4"}}))
           t += l + "\n";
         return t;
       }(),
       "Sysop", "9600", "255", "30", 4, -1},
      {"DOOR32.SYS", "door32.sys",
       CrLf(Filled(11, {{1, "2"}, {2, "7"}, {3, "38400"}, {6, "Mary Ann Smith"}, {7, "harbour guest"}, {8, "20"},
                        {9, "15"}, {10, "1"}, {11, "1"}})),
       "Harbour Guest", "38400", "20", "15", 2, 7},
  };
  fake.presenter.console = true;  // the SFDOORS.DAT caller is local
  for (const Case& c : cases) {
    fake.files.files.clear();
    Settings(c.dropFileName, {"/bbs/node1/"});
    File(std::string("/bbs/node1/") + c.onDisk) = c.text;
    ender.statusBar.clear();
    fake.link = FakeLink();
    EXPECT_EQ(Call("1"), 0) << c.onDisk << "\n" << errors.str();
    EXPECT_EQ(BarUser(), c.user) << c.onDisk;
    EXPECT_EQ(Bar(38, 12), c.baud) << c.onDisk;
    EXPECT_EQ(Bar(54, 5), c.sec) << c.onDisk;
    EXPECT_EQ(Bar(63, 7), "Linux") << c.onDisk;
    EXPECT_EQ(Bar(75, 6), c.time) << c.onDisk;
    EXPECT_EQ(fake.link.opened.port, c.port) << c.onDisk;
    EXPECT_EQ(fake.link.opened.handle, c.descriptor) << c.onDisk;
    EXPECT_FALSE(fake.files.files.count("BRELK.Err")) << fake.files.files["BRELK.Err"];
  }
}

// Main routes the link to standard input and output; start-up makes the call remote.
TEST_F(CallTest, OptionSMakesTheCallRemoteWhateverTheDropFilePort) {
  Settings("DORINFO#.DEF", {"/bbs/"});
  File("/bbs/DORINFO1.DEF") =
      CrLf(Filled(12, {{4, "COM0"}, {5, "0"}, {7, "ann"}, {8, "lee"}, {10, "1"}, {11, "5"}, {12, "9"}}));
  EXPECT_EQ(Call("1/s"), 0) << errors.str();
  EXPECT_GE(fake.link.opened.port, 1);
  EXPECT_EQ(BarUser(), "Ann Lee");
}

// Raw telnet is the Linux link's own option (set by main); the door hands over the handle.
TEST_F(CallTest, OptionTHandsTheDoor32HandleToTheLink) {
  Settings("DOOR32.SYS", {"/bbs/"});
  File("/bbs/DOOR32.SYS") = CrLf(Filled(11, {{1, "2"}, {2, "12"}, {3, "0"}, {7, "Al"}, {8, "1"}, {9, "5"}, {10, "1"}}));
  EXPECT_EQ(Call("1/T"), 0) << errors.str();
  EXPECT_EQ(fake.link.opened.handle, 12);
  EXPECT_EQ(fake.link.opened.port, 2);  // a telnet rate of 0 does not make it local
}

// A DOOR32.SYS that names no usable line ends in the trap when the link would open, before
// anything is sent; under option S the caller is on standard input and output and needs no
// handle.
TEST_F(CallTest, ADoor32LineTheDoorCannotUseIsRefusedWhenTheLinkOpens) {
  struct Case {
    const char* commType;
    const char* handle;
    const char* tail;
    int error;  // 0: the call runs
    const char* reason;
  };
  const Case cases[] = {
      {"2", "abc", "1", 52, "/bbs/DOOR32.SYS line 2: handle \"abc\" is not a descriptor number (0 to 2147483647)"},
      {"1", "-1", "1/T", 52, "/bbs/DOOR32.SYS line 2: handle \"-1\" is not a descriptor number (0 to 2147483647)"},
      {"2", "99999999999", "1", 52, "handle \"99999999999\" is not a descriptor number"},
      {"9", "10", "1", 68, "/bbs/DOOR32.SYS line 1: comm type 9 is not 0 (local), 1 (serial) or 2 (telnet)"},
      {"2", "abc", "1/S", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " " + c.handle + " " + c.tail);
    fake.files.files.clear();
    fake.link = FakeLink();
    errors.str("");
    Settings("DOOR32.SYS", {"/bbs/"});
    File("/bbs/DOOR32.SYS") =
        CrLf(Filled(11, {{1, c.commType}, {2, c.handle}, {3, "0"}, {7, "Al"}, {8, "1"}, {9, "5"}, {10, "1"}}));
    if (c.error == 0) {
      EXPECT_EQ(Call(c.tail), 0) << errors.str();
      EXPECT_EQ(fake.link.opened.port, 2);  // option S: the link opened, the handle not needed
      continue;
    }
    EXPECT_EQ(Call(c.tail), 1);
    EXPECT_FALSE(fake.link.open) << "no link was opened";
    EXPECT_EQ(fake.link.sendCalls, 0u);
    EXPECT_NE(errors.str().find("An Error #" + std::to_string(c.error) +
                                " has occured and has been logged! Procedure: Initialize. Reason: "),
              std::string::npos)
        << errors.str();
    EXPECT_NE(errors.str().find(c.reason), std::string::npos) << errors.str();
    EXPECT_NE(File("BRELK.Err").find("An Error  " + std::to_string(c.error) + "  occured in procedure Initialize\r\n"),
              std::string::npos)
        << File("BRELK.Err");
  }
}

TEST_F(CallTest, LocalTestModeRunsACallWithoutAPort) {
  fake.presenter.console = true;
  Settings("DOOR.SYS", {"/bbs/"});
  fake.keyboard.Type("yY10\r");
  EXPECT_EQ(Call("0"), 0) << errors.str();
  EXPECT_EQ(BarUser(), "Test User");
  EXPECT_EQ(Bar(38, 12), "Local Mode");
  EXPECT_EQ(Bar(54, 5), "10");
  EXPECT_EQ(Bar(75, 6), "60");
  EXPECT_EQ(fake.link.opened.port, 0);
  EXPECT_FALSE(fake.link.open);
}

}  // namespace
}  // namespace brelk
