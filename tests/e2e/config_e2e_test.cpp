// `brelk /C` on a pseudo-terminal, driven key by key through the configuration screens as a
// sysop would, with the bytes of the settings files it writes checked afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::CallerLine;
using e2e::Door;
using e2e::DoorOptions;
using e2e::TempDir;

constexpr const char* kBackspace = "\x7f";  // what a terminal's Backspace key sends

DoorOptions Console() {
  DoorOptions o;
  o.args = {"/C"};
  o.caller = CallerLine::kNone;
  o.console = true;
  return o;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

struct ConfigE2e : ::testing::Test {
  TempDir dir;

  // Sends keys one at a time, waiting for the screen text each step should bring.
  void Step(Door& door, const std::string& keys, const std::string& expect) {
    door.SendConsole(keys);
    ASSERT_TRUE(door.WaitConsole(expect)) << "after " << keys << ", waiting for " << expect << "\n"
                                          << door.console().Text();
  }
};

TEST_F(ConfigE2e, SysopCreatesBothSettingsFiles) {
  Door door(dir, Console());
  ASSERT_TRUE(door.WaitConsole("--- Configuration Menu ---")) << door.console().Text();
  EXPECT_EQ(door.console().Row(1), "Vantrell v1.30");
  std::string doubleLine;
  for (int i = 0; i < 79; ++i) doubleLine += "\u2550";  // CP437 205 as the console shows it
  EXPECT_EQ(door.console().Row(2), doubleLine);

  Step(door, "e", "(A) BBS Name");
  Step(door, "A", "This is the name of your BBS.");
  Step(door, "The Harbour\r", "The Harbour");
  Step(door, "B", "REAL Fist and Last Name");
  Step(door, "Mary Ann Smith\r", "Mary Ann Smith");
  Step(door, "E", "number of nodes");
  Step(door, std::string(kBackspace) + "2\r", "(E) Number of Nodes     :2");
  Step(door, "F", "Valid Names:");
  Step(door, "door.sys\r", "DOOR.SYS");
  Step(door, "I", "Security Level to edit ANY entry");
  Step(door, std::string(kBackspace) + "250\r", "(I) SysOp Sec Level     :250");
  Step(door, "J", "ANSI BBS List");
  Step(door, "/srv/bbs/Lists/bbslist.ans\r", "/srv/bbs/Lists/bbslist.ans");
  Step(door, "K", "/srv/bbs/Lists/bbslist.");
  Step(door, "asc\r", "/srv/bbs/Lists/bbslist.asc");
  Step(door, "L", "Hit 1 for BBS Name");
  Step(door, "2", "BBS Phone");
  Step(door, "Q", "Do you want to save this information?");
  Step(door, "Y", "(C)onfigure Nodes");

  Step(door, "C", "Node #1 of 2");
  Step(door, "A", "This Drive and Path to DOOR.SYS.");
  Step(door, std::string(kBackspace) + "/srv/bbs/Node1\r", "/srv/bbs/Node1/");
  Step(door, "B", "This Com Port for this node.");
  Step(door, std::string(kBackspace) + "1\r", "(B) Com Port          :1");
  Step(door, "D", "(D) Use Fossil Driver :Yes");
  Step(door, "+", "Node #2 of 2");
  ASSERT_TRUE(door.WaitConsole("/srv/bbs/Node2/"));
  Step(door, "Q", "Do you want to save changes?");
  Step(door, "Y", "--- Configuration Menu ---");
  door.SendConsole("q");
  EXPECT_EQ(door.WaitExit(), 0);

  const std::string cfg = dir.Read("QOVCFG.DAT");
  ASSERT_EQ(cfg.size(), 540u);
  EXPECT_EQ(cfg.substr(0, 40), Padded("The Harbour", 40));
  EXPECT_EQ(cfg.substr(40, 30), Padded("Mary Ann Smith", 30));
  EXPECT_EQ(cfg.substr(70, 30), std::string(30, '\0'));  // never edited: zero bytes
  EXPECT_EQ(cfg.substr(100, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(cfg.substr(102, 12), "DOOR.SYS    ");
  EXPECT_EQ(cfg.substr(214, 110), std::string(110, '\0'));
  EXPECT_EQ(cfg.substr(324, 4), std::string("\xfa\x00\x00\x00", 4));
  EXPECT_EQ(cfg.substr(328, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(cfg.substr(330, 50), Padded("/srv/bbs/Lists/bbslist.ans", 50));
  EXPECT_EQ(cfg.substr(380, 50), Padded("/srv/bbs/Lists/bbslist.asc", 50));
  EXPECT_EQ(cfg.substr(430), std::string(110, '\0'));

  const std::string nodes = dir.Read("QOVNODE.DAT");
  ASSERT_EQ(nodes.size(), 316u);
  EXPECT_EQ(nodes.substr(0, 50), Padded("/srv/bbs/Node1/", 50));
  EXPECT_EQ(nodes.substr(50, 8), std::string("\x01\x00\x00\x00\xff\xff\x00\x00", 8));
  EXPECT_EQ(nodes.substr(158, 50), Padded("/srv/bbs/Node2/", 50));
  EXPECT_EQ(nodes.substr(208, 8), std::string(8, '\0'));
  EXPECT_EQ(nodes.substr(216), std::string(100, '\0'));
  EXPECT_FALSE(dir.Exists("QOVNODE.BAK"));
}

TEST_F(ConfigE2e, NodeEditorWantsProgramSettingsFirstAndDiscardKeepsTheNodeFile) {
  Door door(dir, Console());
  ASSERT_TRUE(door.WaitConsole("--- Configuration Menu ---"));
  Step(door, "C", "You must do the BBS and Program Configuration First.");
  door.SendConsole(" ");  // a key ends the five-second wait
  ASSERT_TRUE(door.WaitFor([&] { return !door.console().Contains("You must do"); }));

  Step(door, "E", "(A) BBS Name");
  Step(door, "E", "number of nodes");
  Step(door, std::string(kBackspace) + "1\r", "(E) Number of Nodes     :1");
  Step(door, "QY", "(C)onfigure Nodes");
  const std::string nodes = dir.Read("QOVNODE.DAT");
  ASSERT_EQ(nodes, std::string(158, '\0'));

  Step(door, "C", "Node #1 of 1");
  Step(door, "A", "This Drive and Path");
  Step(door, "/tmp/x\r", "/tmp/x/");
  ASSERT_TRUE(dir.Exists("QOVNODE.BAK"));  // the working copy, while editing
  Step(door, "Q", "Do you want to save changes?");
  Step(door, "N", "(C)onfigure Nodes");
  door.SendConsole("Q");
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(dir.Read("QOVNODE.DAT"), nodes);
  EXPECT_FALSE(dir.Exists("QOVNODE.BAK"));
}

TEST_F(ConfigE2e, SysopTurnsInternetAddressesOnAndNamesTheDialingDirectory) {
  Door door(dir, Console());
  ASSERT_TRUE(door.WaitConsole("--- Configuration Menu ---")) << door.console().Text();
  Step(door, "E", "(N) Internet Addresses  :No");
  EXPECT_EQ(door.console().Row(7), "(D) Dialing Directory   :");
  EXPECT_EQ(door.console().Row(18), "(Q)uit");
  Step(door, "N", "Hit Y to let callers give each BBS an internet address, N to keep them off");
  Step(door, "Y", "(N) Internet Addresses  :Yes");
  Step(door, "D", "SyncTERM list");
  Step(door, "/srv/bbs/files/SYNCTERM.LST\r", "(D) Dialing Directory   :/srv/bbs/files/SYNCTERM.LST");
  Step(door, "QY", "(C)onfigure Nodes");
  door.SendConsole("q");
  EXPECT_EQ(door.WaitExit(), 0);

  const std::string cfg = dir.Read("QOVCFG.DAT");
  ASSERT_EQ(cfg.size(), 540u);
  EXPECT_EQ(cfg.substr(224, 2), std::string("\xff\xff", 2));
  EXPECT_EQ(cfg.substr(226, 50), Padded("/srv/bbs/files/SYNCTERM.LST", 50));
  EXPECT_EQ(cfg.substr(0, 224), std::string(224, '\0'));
  EXPECT_EQ(cfg.substr(276), std::string(264, '\0'));
}

TEST_F(ConfigE2e, WithoutATerminalItSaysSoAndFails) {
  DoorOptions o;
  o.args = {"/c"};
  o.caller = CallerLine::kNone;
  Door door(dir, o);
  const auto code = door.WaitExit();
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_NE(door.Stderr().find("needs a terminal"), std::string::npos) << door.Stderr();
  EXPECT_FALSE(dir.Exists("QOVCFG.DAT"));
}

}  // namespace
}  // namespace brelk
