// The condensed listing on the fakes: the page arithmetic as a table, pages as the local screen
// shows them, no redraw (and no reads) for a key that leaves the top, zoom, and another node's
// kill between two pages.
#include "browse/condensed_listing.h"

#include "browse_fixture.h"

namespace brelk::browse_test {
namespace {

TEST(ListingTopTest, PageArithmetic) {
  struct Case {
    std::int32_t top;
    char key;
    std::int32_t n;
    std::int32_t expected;
  };
  for (const Case& c : {
           Case{1, 'N', 10, 1},   // 16, then 10 - 15 = -5, then 1
           Case{1, 'L', 10, 1},
           Case{1, 'P', 10, 1},
           Case{1, 'N', 40, 16},
           Case{16, 'N', 40, 25},  // 31 + 15 > 40
           Case{25, 'N', 40, 25},
           Case{1, 'L', 40, 25},
           Case{25, 'P', 40, 10},
           Case{10, 'P', 40, 1},
           Case{25, 'F', 40, 1},
           Case{16, 'X', 40, 16},
           Case{1, 'N', 16, 1},
           Case{1, 'N', 17, 2},
       }) {
    EXPECT_EQ(ListingTop(c.top, c.key, c.n), c.expected) << c.top << " " << c.key << " " << c.n;
  }
}

class CondensedListingTest : public BrowseTest {
 protected:
  // The record numbers shown on rows 3 to 19, as typed in the first column.
  std::vector<int> ShownRecords() {
    std::vector<int> out;
    for (int row = 3; row <= 19; ++row)
      if (!Trimmed(row).empty()) out.push_back(NumericValue(Row(row)));
    return out;
  }
  // The names shown, by their number ("BBS 07" is 7).
  std::vector<int> ShownNames() {
    std::vector<int> out;
    for (int row = 3; row <= 19; ++row)
      if (!Trimmed(row).empty()) out.push_back(NumericValue(Row(row).substr(9)));
    return out;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
  }
};

TEST_F(CondensedListingTest, FortyEntriesPageByFifteen) {
  StoreIndexed(Numbered(40));
  Run(CondensedListing, "\r");  // name order
  EXPECT_EQ(ShownNames(), Range(1, 17));
  EXPECT_EQ(Trimmed(3), "040  BBS 01                          555-1001              14400  --------");
  EXPECT_EQ(AttrAt(1, 3), Attribute(PcColour::kLightRed, PcColour::kBlack));
  EXPECT_EQ(AttrAt(6, 3), Attribute(PcColour::kBrightWhite, PcColour::kBlack));
  EXPECT_EQ(AttrAt(38, 3), Attribute(PcColour::kLightMagenta, PcColour::kBlack));
  EXPECT_EQ(AttrAt(60, 3), Attribute(PcColour::kLightGreen, PcColour::kBlack));
  EXPECT_EQ(AttrAt(67, 3), Attribute(PcColour::kLightRed, PcColour::kBlack));
  EXPECT_NE(Row(22).find("(N)ext   (P)rev   (F)irst   (L)ast   (Z)oom   (Q)uit"), std::string::npos);

  Run(CondensedListing, "\rn");
  EXPECT_EQ(ShownNames(), Range(16, 32));
  Run(CondensedListing, "\rnn");
  EXPECT_EQ(ShownNames(), Range(25, 40));
  Run(CondensedListing, "\rl");
  EXPECT_EQ(ShownNames(), Range(25, 40));
  EXPECT_EQ(ShownRecords(), (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(CondensedListingTest, AKeyThatLeavesTheTopDrawsAndReadsNothing) {
  StoreIndexed(Numbered(10));
  Run(CondensedListing, "\r");
  const int clears = clearer.clears;
  const int opens = fake.files.counts["open"];
  EXPECT_EQ(ShownNames(), Range(1, 10));
  // Phone order from the menu's hot key, then four keys that all leave the top at 1.
  Run(CondensedListing, "nplfx");
  EXPECT_EQ(clearer.clears - clears, 1);
  EXPECT_LE(fake.files.counts["open"] - opens, 1 + 1 + 10);  // count, index, the page's ten entries
}

TEST_F(CondensedListingTest, ZoomShowsARecordByItsNumberAndRedrawsThePage) {
  StoreIndexed(Numbered(20));
  Run(CondensedListing, "\rnz");
  const int clears = clearer.clears;
  EXPECT_EQ(Trimmed(22), "Enter The Record Number To View:");
  // 0 returns to the page without drawing it; the key line takes the prompt's place.
  Run(CondensedListing, "\rnz0\r");
  EXPECT_EQ(clearer.clears - clears, 2) << "the two pages again, and nothing after the zoom";
  EXPECT_NE(Row(3).find("BBS 05"), std::string::npos) << Row(3);
  EXPECT_EQ(Row(22).find("Enter The Record"), std::string::npos) << Row(22);
  EXPECT_NE(Row(22).find("(N)ext   (P)rev   (F)irst   (L)ast   (Z)oom   (Q)uit"), std::string::npos) << Row(22);
  Run(CondensedListing, "\rnz\r");  // an empty answer counts as 0
  EXPECT_EQ(clearer.clears - clears, 4);
  EXPECT_NE(Row(22).find("(Z)oom"), std::string::npos) << Row(22);
}

TEST_F(CondensedListingTest, ZoomOpensTheFormAndOutOfRangeSaysNoSuchRecord) {
  StoreIndexed(Numbered(20));
  Sent();
  Run(CondensedListing, "\rz25\r");
  // Shown for three seconds, then the prompt is asked again.
  EXPECT_NE(Sent().find("\x1b[22;40H\x1b[40m\x1b[1m\x1b[31m\x1b[40m\x1b[1m\x1b[31mNo Such Record!"), std::string::npos);
  EXPECT_EQ(Trimmed(22), "Enter The Record Number To View:");

  Run(CondensedListing, "\rz25\r3\r");
  // Record 3 holds "BBS 18"; the counter follows the form's label.
  EXPECT_NE(Row(6).find("BBS 18"), std::string::npos) << Row(6);
  EXPECT_EQ(ColumnOf(6, "3/20    "), 59);
  EXPECT_NE(Row(23).find("Press [ENTER] to Continue"), std::string::npos);

  // Enter after the form: the same page again, from the same top.
  Run(CondensedListing, "\rnz3\r\r");
  EXPECT_EQ(ShownNames(), Range(5, 20));
}

TEST_F(CondensedListingTest, EmptyListSaysSoAndWaitsForEnter) {
  Run(CondensedListing, "\r");
  EXPECT_EQ(Trimmed(13).substr(static_cast<std::size_t>(ColumnOf(13, "There") - 1)),
            "There are no entries in the database.");
  EXPECT_NE(Row(23).find("Press [ENTER] to Continue"), std::string::npos);
  Run(CondensedListing, "\r\r");
  EXPECT_FALSE(exhausted) << "Enter leaves the listing";
}

TEST_F(CondensedListingTest, AnotherNodesKillLeavesNoStaleLine) {
  StoreIndexed(Numbered(20));
  // Before the second key another node kills the last record and rebuilds: this pass keeps
  // its order table, whose number 20 no longer exists.
  waitHooks.onWait = [&](int wait) {
    if (wait == 2) fake.files.files[kDataFileName].resize(19 * kEntrySize);
  };
  Run(CondensedListing, "\rf\x12l");
  // The last page: names 5..20 in name order; name 1 was record 20, gone.
  std::vector<int> records = ShownRecords();
  EXPECT_EQ(std::count(records.begin(), records.end(), 20), 0);
  for (int row = 3; row <= 19; ++row) {
    if (Trimmed(row).empty()) continue;
    const int r = NumericValue(Row(row));
    // Each line is its record's own entry: record r holds "BBS (21 - r)".
    EXPECT_EQ(NumericValue(Row(row).substr(9)), 21 - r) << Row(row);
  }
}

}  // namespace
}  // namespace brelk::browse_test
