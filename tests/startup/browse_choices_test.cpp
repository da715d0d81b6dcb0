// The main menu's browsing choices and the call exit's list files, through the door's own action
// table on the fake platform with the real supervisor: S, V and B reach their screens, and a
// quit writes both lists before the good-bye, for menu and RIP callers, even when one fails.
#include <gtest/gtest.h>

#include <string>

#include "browse/list_file.h"
#include "database/index_files.h"
#include "fake_call_fixture.h"
#include "startup/call_flow.h"

namespace brelk {
namespace {

class BrowseChoicesTest : public FakeCallTest {
 protected:
  BrowseChoicesTest() : FakeCallTest("Mary Ann") {
    door.settings.ansiListFile = Stored("BBSLIST.ANS", 50);
    door.settings.asciiListFile = Stored("BBSLIST.TXT", 50);
    door.settings.listSortOrder = 1;
    BbsEntry e;
    e.bbsName = "Harbor Light";
    e.node1Phone = "555-0100";
    fake.files.files[kDataFileName] = std::string(reinterpret_cast<const char*>(EncodeEntry(e).data()), kEntrySize);
    RebuildIndexes(door.bbs);
  }

  void CallAndQuit(std::string_view keys) {
    StartCall(door);
    fake.link.CallerTypes(keys);
    try {
      MainMenuLoop(door);
      CallExit(door);
    } catch (const EndOfCall& end) {
      exitCode = end.exitCode;
    }
  }

  int exitCode = -1;
};

TEST_F(BrowseChoicesTest, SearchViewAndListingAreOnTheMenu) {
  CallAndQuit("sharbor\re" "v\rq" "b\rq" "q");
  EXPECT_EQ(exitCode, 0);
  const std::string out = Sent();
  const std::size_t search = out.find("Enter the text you wish to search for:");
  const std::size_t view = out.find("Form:");
  const std::size_t listing = out.find("Rec  BBS Name", view);
  ASSERT_NE(search, std::string::npos);
  ASSERT_NE(view, std::string::npos);
  ASSERT_NE(listing, std::string::npos);
  EXPECT_LT(search, view);
  EXPECT_NE(out.find("001  \x1b[40m\x1b[1m\x1b[37mHarbor Light"), std::string::npos);
  EXPECT_NE(out.find("Good Bye"), std::string::npos);
}

TEST_F(BrowseChoicesTest, QuitWritesBothListsBeforeTheGoodBye) {
  struct Case {
    bool rip;
    const char* graphics;
  };
  // An ANSI caller from the menu, a RIP caller, and a plain caller who answers Y to the ANSI
  // question (whose own ANSI table is empty).
  for (const Case& c : {Case{false, "1"}, Case{true, "1"}, Case{false, ""}}) {
    const bool rip = c.rip;
    SCOPED_TRACE(std::string(c.graphics) + (rip ? " RIP" : ""));
    fake.files.files.erase("BBSLIST.ANS");
    fake.files.files.erase("BBSLIST.TXT");
    door.state.caller.rip = rip;
    door.state.caller.graphics = c.graphics;
    if (*c.graphics == '\0') fake.link.CallerTypes("y");
    fake.files.files["QOVMAIN.RIP"] = "!|MAIN\r\n";
    fake.files.files["QOVPRE.RIP"] = "!|PRE\r\n";
    int replaces = 0;
    fake.files.beforeOp = [&](const std::string& op, const std::string&) {
      if (op != "replace") return;
      ++replaces;
      EXPECT_EQ(fake.screen.RowText(12).find("Good Bye"), std::string::npos) << "a list written after the good-bye";
    };
    CallAndQuit("q");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(door.terminal.Emulation(), *c.graphics == '\0' ? Emulation::kPlain : Emulation::kAnsi);
    EXPECT_EQ(replaces, 2);
    EXPECT_NE(fake.screen.RowText(12).find("Good Bye"), std::string::npos);
    EXPECT_EQ(fake.files.files["BBSLIST.ANS"], ListFileBytes(door.bbs, ListKind::kAnsi, 1, door.settings.listPauseCode));
    EXPECT_EQ(fake.files.files["BBSLIST.TXT"], ListFileBytes(door.bbs, ListKind::kPlain, 1, door.settings.listPauseCode));
    // The ANSI list carries its colours for a caller of any graphics; the plain one none.
    EXPECT_NE(fake.files.files["BBSLIST.ANS"].find("\x1b[37mHarbor Light"), std::string::npos);
    EXPECT_EQ(fake.files.files["BBSLIST.TXT"].find('\x1b'), std::string::npos);
  }
}

TEST_F(BrowseChoicesTest, AnInvalidPathStillEndsWithTheGoodBye) {
  door.settings.ansiListFile = Stored("NoDir/List.ans", 50);
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    if (op == "replace" && path.starts_with("NoDir/")) throw RunTimeError(err::kPathNotFound, "no directory");
  };
  CallAndQuit("q\r");  // Enter at the pause prompt under the message
  EXPECT_EQ(exitCode, 0);
  const std::string out = Sent();
  const std::size_t message = out.find("NODIR/LIST.ANS is an Invalid Path!");
  ASSERT_NE(message, std::string::npos);
  EXPECT_GT(out.find("Good Bye"), message);
  EXPECT_EQ(fake.files.files.count("BRELK.Err"), 0u);
  EXPECT_EQ(fake.files.files.count("BBSLIST.TXT"), 1u);
}

}  // namespace
}  // namespace brelk
