// The entry viewer on the fakes: its keys as a table, the counter, extended keys taken by their
// scan code, the jump prompt, and entries another node kills while the caller browses.
#include "browse/entry_viewer.h"

#include "browse_fixture.h"

namespace brelk::browse_test {
namespace {

TEST(ViewerPositionTest, Keys) {
  struct Case {
    std::int32_t position;
    char key;
    std::int32_t n;
    std::int32_t expected;
  };
  for (const Case& c : {Case{1, 'N', 5, 2}, Case{5, 'N', 5, 5}, Case{3, 'P', 5, 2}, Case{1, 'P', 5, 1},
                        Case{4, 'F', 5, 1}, Case{2, 'L', 5, 5}, Case{3, 'X', 5, 3}, Case{1, 'N', 1, 1},
                        Case{1, 'L', 1, 1}})
    EXPECT_EQ(ViewerPosition(c.position, c.key, c.n), c.expected) << c.position << c.key << c.n;
}

class EntryViewerTest : public BrowseTest {
 protected:
  std::string ShownName() { return TrimRight(Row(6).substr(14, 38)); }
  std::string Counter() { return Row(6).substr(58, 8); }
};

TEST_F(EntryViewerTest, PagesThroughInTheChosenOrder) {
  StoreIndexed({Named("Charlie", "555-0100"), Named("Alpha", "555-0300"), Named("Bravo", "555-0200")});
  Run(ViewEntries, "\r");
  EXPECT_EQ(ShownName(), "Alpha");
  EXPECT_EQ(Counter(), "1/3     ");
  EXPECT_NE(Row(4).find("[N]ext  [P]rev  [F]irst  [L]ast  [J]ump  [Q]uit"), std::string::npos);
  Run(ViewEntries, "\rn");
  EXPECT_EQ(ShownName(), "Bravo");
  Run(ViewEntries, "\rnnn");  // no wrap at the end
  EXPECT_EQ(ShownName(), "Charlie");
  EXPECT_EQ(Counter(), "3/3     ");
  Run(ViewEntries, "\rlpp p");
  EXPECT_EQ(ShownName(), "Alpha");
  Run(ViewEntries, "n");  // phone order
  EXPECT_EQ(ShownName(), "Charlie");
  Run(ViewEntries, "\rnq");
  EXPECT_FALSE(exhausted) << "Q leaves the viewer";
  std::vector<std::string> opened;
  fake.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "open") opened.push_back(path);
  };
  Run(ViewEntries, "r");
  EXPECT_FALSE(exhausted) << "the menu's return item leaves at once";
  for (const std::string& path : opened) EXPECT_EQ(path.find(".NDX"), std::string::npos) << path;
  Run(ViewEntries, "\rq");
  EXPECT_NE(std::count(opened.begin(), opened.end(), kNamesIndexFileName), 0) << "the hook sees index reads";
}

TEST_F(EntryViewerTest, OneEntryAndRedraw) {
  StoreIndexed({Named("Lone Star")});
  Run(ViewEntries, "\rnpfl");
  EXPECT_EQ(ShownName(), "Lone Star");
  EXPECT_EQ(Counter(), "1/1     ");
  EXPECT_EQ(clearer.clears, 1);
  Run(ViewEntries, "\rR");
  EXPECT_EQ(clearer.clears, 3) << "R draws the form again";
}

TEST_F(EntryViewerTest, ExtendedKeysActAsTheirScanCodesCharacter) {
  StoreIndexed({Named("Alpha"), Named("Bravo"), Named("Charlie")});
  // Down arrow (scan code 80) acts as P; Page Down (81) as Q.
  fake.keyboard.Type("\r");
  fake.keyboard.Type("ll");
  fake.keyboard.PressExtended(80);
  Run(ViewEntries, "");
  EXPECT_EQ(ShownName(), "Bravo");
  fake.keyboard.Type("\r");
  fake.keyboard.PressExtended(81);
  Run(ViewEntries, "");
  EXPECT_FALSE(exhausted);
  // The caller's cursor keys are ESC [ A .. D: 65 to 68 are no viewer keys.
  Run(ViewEntries, "\rn\x1b[B\x1b[A");
  EXPECT_EQ(ShownName(), "Bravo");
}

TEST_F(EntryViewerTest, JumpTakesTheLeadingNumberAndIgnoresTheRest) {
  std::vector<BbsEntry> entries = Numbered(12);
  StoreIndexed(entries);
  Run(ViewEntries, "\rj5x\r");
  EXPECT_EQ(state.procedureLabel, "Fill Form");
  EXPECT_EQ(ShownName(), "BBS 05");
  EXPECT_EQ(Trimmed(21), "") << "the prompt row is erased";
  for (const char* answer : {"0", "13", "abc", "", "-2"}) {
    Run(ViewEntries, std::string("\rnnj") + answer + "\r");
    EXPECT_EQ(ShownName(), "BBS 03") << answer;
  }
  Run(ViewEntries, "\rj");
  EXPECT_EQ(Trimmed(21), "Jump To Which Entry (1-12) :");
  EXPECT_EQ(AttrAt(1, 21), Attribute(PcColour::kLightRed, PcColour::kBlack));
}

TEST_F(EntryViewerTest, JumpReachesEntriesPastNineHundredNinetyNine) {
  StoreIndexed(Numbered(1200));
  Run(ViewEntries, "\rj1150\r");
  EXPECT_EQ(Counter(), "1150/120");
}

TEST_F(EntryViewerTest, EmptyListNeedsNoSortMenu) {
  Run(ViewEntries, "");
  EXPECT_FALSE(exhausted) << "no key is read";
  EXPECT_EQ(Trimmed(13).substr(static_cast<std::size_t>(ColumnOf(13, "There") - 1)),
            "There are no entries in the database!");
  EXPECT_EQ(fake.files.counts["lock"], 0);
}

TEST_F(EntryViewerTest, AnotherNodeKillsEntriesWhileTheCallerBrowses) {
  StoreIndexed({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")});
  // After the first entry is shown another node kills the last two records.
  waitHooks.onWait = [&](int wait) {
    if (wait == 2) fake.files.files[kDataFileName].resize(2 * kEntrySize);
  };
  Run(ViewEntries, "\rll");
  EXPECT_EQ(ShownName(), "Bravo");
  EXPECT_EQ(Counter(), "2/2     ");
  // Then every entry goes: the viewer says so and returns.
  waitHooks.onWait = [&](int wait) {
    if (wait == 2) fake.files.files[kDataFileName].clear();
  };
  waitHooks.waits = 0;
  Run(ViewEntries, "\rn");
  EXPECT_FALSE(exhausted);
  EXPECT_NE(Row(13).find("There are no entries in the database!"), std::string::npos);
}

}  // namespace
}  // namespace brelk::browse_test
