// The program settings editor driven from the local keyboard, checked by the bytes it saves.
#include "config/program_settings_editor.h"

#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "config_fixture.h"

namespace brelk {
namespace {

using testing_config::ConfigFixture;

struct ProgramEditor : ConfigFixture {
  ConfigConsole console{platform};
  ProgramSettings settings;

  void Run(std::string_view keys) {
    fake.keyboard.Type(keys);
    RunProgramSettingsEditor(console, fake.files, settings);
    EXPECT_EQ(fake.keyboard.Pending(), 0u);
  }
  ProgramSettings Saved() { return LoadProgramSettings(fake.files); }
};

TEST_F(ProgramEditor, FreshRecordSavedUntouchedIsAllZeroBytes) {
  Run("QY");
  EXPECT_EQ(File(kProgramSettingsFile), std::string(540, '\0'));
  EXPECT_FALSE(Has(kNodeSettingsFile));  // a node count of 0 asks for no node records
}

TEST_F(ProgramEditor, EditsEachKindOfFieldAndSavesItsBytes) {
  Run("AThe Harbour\r"
      "E\b3\r"
      "Fdorinfo#.def\r"
      "I\b123456\r"  // the sixth digit does not fit
      "L92"           // only 1 or 2 answers
      "J/srv/Lists/Harbour.ans\r"
      "M@PAUSE@\r"
      "QY");
  const std::string& b = File(kProgramSettingsFile);
  ASSERT_EQ(b.size(), 540u);
  EXPECT_EQ(b.substr(0, 40), "The Harbour" + std::string(29, ' '));
  EXPECT_EQ(b.substr(40, 30), std::string(30, '\0'));  // never edited
  EXPECT_EQ(b.substr(100, 2), std::string("\x03\x00", 2));
  EXPECT_EQ(b.substr(102, 12), "DORINFO#.DEF");
  EXPECT_EQ(b.substr(324, 4), std::string("\x39\x30\x00\x00", 4));  // 12345
  EXPECT_EQ(b.substr(328, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(b.substr(330, 50), "/srv/Lists/Harbour.ans" + std::string(28, ' '));  // case kept
  EXPECT_EQ(b.substr(430, 10), "@PAUSE@   ");
  // Saving grows the node file to the node count.
  EXPECT_EQ(File(kNodeSettingsFile), std::string(3 * 158, '\0'));
}

TEST_F(ProgramEditor, NumberFieldsTakeTheRoundedLeadingNumber) {
  struct Case {
    const char* typed;
    std::int32_t level;
  };
  for (const Case& c : {Case{"abc", 0}, Case{"2.5", 2}, Case{"3.5", 4}, Case{"-7", -7}, Case{" 42", 42}}) {
    settings = ProgramSettings();
    Run(std::string("I\b") + c.typed + "\rQN");
    EXPECT_EQ(settings.sysopSecLevel, c.level) << c.typed;
  }
}

TEST_F(ProgramEditor, ShowsTheValuesTheWayTheTableSays) {
  settings.nodeCount = 12;
  settings.sysopSecLevel = 250;
  settings.dropFileName = "DOOR.SYS";
  fake.keyboard.Type("QN");
  RunProgramSettingsEditor(console, fake.files, settings);
  EXPECT_EQ(At(1, 4, 25), "(A) BBS Name            :");
  EXPECT_EQ(At(1, 18, 6), "(Q)uit");  // a row below (N)
  EXPECT_EQ(fake.screen.At(2, 4).attr, 11);
  EXPECT_EQ(fake.screen.At(1, 4).attr, 9);
  EXPECT_EQ(fake.screen.At(2, 18).attr, 12);
  EXPECT_EQ(At(26, 8, 5), "12   ");
  EXPECT_EQ(At(26, 9, 12), "DOOR.SYS    ");
  EXPECT_EQ(At(26, 12, 9), "250      ");
  EXPECT_EQ(At(26, 15, 9), "         ");  // no sort order chosen yet
  EXPECT_EQ(Row(20).find("Do you want to save this information?"), 21u);
  EXPECT_FALSE(Has(kProgramSettingsFile));  // N saves nothing
}

TEST_F(ProgramEditor, InternetAddressesAndDialingDirectoryRows) {
  testing_config::ScriptedMultitasker scripted(fake.keyboard, fake.screen);
  scripted.script = "NxYD/srv/bbs/files/SYNCTERM.LST\rQY";
  Platform p = With(scripted);
  ConfigConsole c(p);
  RunProgramSettingsEditor(c, fake.files, settings);
  const LocalScreen& fresh = scripted.shots[0];
  EXPECT_EQ(fresh.RowText(7).substr(0, 25), "(D) Dialing Directory   :");
  EXPECT_EQ(fresh.RowText(7).substr(25), std::string(55, ' '));  // zero bytes shown as blanks
  EXPECT_EQ(fresh.RowText(17).substr(0, 28), "(N) Internet Addresses  :No ");
  EXPECT_EQ(fresh.At(2, 7).attr, 11);
  EXPECT_EQ(fresh.At(2, 17).attr, 11);
  // N asks for Y or N only, with its help line; the x is ignored.
  EXPECT_EQ(TrimRight(scripted.shots[2].RowText(20)),
            "  Hit Y to let callers give each BBS an internet address, N to keep them off");
  EXPECT_EQ(scripted.shots[2].RowText(17).substr(25, 3), "No ");
  EXPECT_EQ(scripted.shots[3].RowText(17).substr(25, 3), "Yes");
  EXPECT_EQ(scripted.shots[3].RowText(20), std::string(80, ' '));
  EXPECT_NE(scripted.shots[4].RowText(20).find("SYNCTERM.LST by the ASCII list."), std::string::npos);

  const std::string& b = File(kProgramSettingsFile);
  ASSERT_EQ(b.size(), 540u);
  EXPECT_EQ(b.substr(224, 2), std::string("\xff\xff", 2));
  EXPECT_EQ(b.substr(226, 50), "/srv/bbs/files/SYNCTERM.LST" + std::string(23, ' '));  // case kept
  EXPECT_EQ(b.substr(276, 48), std::string(48, '\0'));

  // And off again.
  Run("NNQY");
  EXPECT_EQ(File(kProgramSettingsFile).substr(224, 2), std::string(2, '\0'));
}

TEST_F(ProgramEditor, SortOrderShowsOnceChosenAndItsHelpLineGoes) {
  testing_config::ScriptedMultitasker scripted(fake.keyboard, fake.screen);
  scripted.script = "L1QN";
  Platform p = With(scripted);
  ConfigConsole c(p);
  RunProgramSettingsEditor(c, fake.files, settings);
  ASSERT_EQ(scripted.shots.size(), 4u);
  EXPECT_EQ(scripted.shots[0].RowText(15).substr(25, 9), "         ");
  EXPECT_EQ(scripted.shots[1].RowText(20).substr(21, 37), "Hit 1 for BBS Name or 2 for BBS Phone");
  EXPECT_EQ(scripted.shots[2].RowText(15).substr(25, 9), "BBS Name ");
  EXPECT_EQ(scripted.shots[2].RowText(20), std::string(80, ' '));
  EXPECT_EQ(settings.listSortOrder, 1);
}

TEST_F(ProgramEditor, DropFileHelpLineStandsAtColumnTen) {
  testing_config::ScriptedMultitasker scripted(fake.keyboard, fake.screen);
  scripted.script = "F\rQN";
  Platform p = With(scripted);
  ConfigConsole c(p);
  RunProgramSettingsEditor(c, fake.files, settings);
  ASSERT_GE(scripted.shots.size(), 2u);
  EXPECT_EQ(scripted.shots[1].RowText(20).substr(9, 71),
            "Valid Names: DOOR.SYS  DORINFO#.DEF  SFDOORS.DAT  CHAIN.TXT  DOOR32.SYS");
  EXPECT_EQ(scripted.shots[2].RowText(20), std::string(80, ' '));
}

TEST_F(ProgramEditor, AsciiListFileStartsFromTheAnsiName) {
  Run("J/srv/bbs.d/lists/bbslist.ans\rKasc\rQY");
  EXPECT_EQ(FieldText(Saved().asciiListFile), "/srv/bbs.d/lists/bbslist.asc");
  // An ASCII name already set is left alone.
  Run("Kx\rQY");
  EXPECT_EQ(FieldText(Saved().asciiListFile), "/srv/bbs.d/lists/bbslist.ascx");
}

TEST(SuggestedAsciiListFile, CutsAfterTheFirstDotOfTheFileName) {
  EXPECT_EQ(SuggestedAsciiListFile("C:\\BBS\\BBSLIST.ANS"), "C:\\BBS\\BBSLIST.");
  EXPECT_EQ(SuggestedAsciiListFile("./lists/bbs.list.ans"), "./lists/bbs.");
  EXPECT_EQ(SuggestedAsciiListFile("/srv/bbs.d/bbslist"), "");
  EXPECT_EQ(SuggestedAsciiListFile(""), "");
}

TEST_F(ProgramEditor, UnsavedEditsStayInMemoryUntilTheFileIsReadAgain) {
  Run("AFirst\rQN");
  fake.keyboard.Type("QN");
  RunProgramSettingsEditor(console, fake.files, settings);
  EXPECT_EQ(At(26, 4, 5), "First");
  // Once QOVCFG.DAT exists, each visit starts from it.
  ProgramSettings onDisk;
  onDisk.boardName = "Disk";
  SaveProgramSettings(fake.files, onDisk);
  Run("QN");
  EXPECT_EQ(FieldText(settings.boardName), "Disk");
}

TEST_F(ProgramEditor, KeepsReservedBytesOfAnExistingFile) {
  std::string image(540, '\0');
  image.replace(214, 10, "0123456789");
  image.replace(224, 100, std::string(100, '\x42'));
  image.replace(440, 100, std::string(100, '\x43'));
  File(kProgramSettingsFile) = image;
  Run("ANew name\rQY");
  const std::string& b = File(kProgramSettingsFile);
  EXPECT_EQ(b.substr(214), image.substr(214));
}

TEST_F(ProgramEditor, SmallerNodeCountLeavesTheNodeFile) {
  File(kNodeSettingsFile) = std::string(4 * 158, '\x01');
  Run("E\b2\rQY");
  EXPECT_EQ(File(kNodeSettingsFile).size(), 4u * 158);
}

}  // namespace
}  // namespace brelk
