// The text search: the field rules as a table over stored records, the one pass over BRELK.DAT,
// and the result pages as the local screen shows them (17 and 18 matches, the view prompt that
// opens any record, no matches).
#include "browse/text_search.h"

#include <cstring>
#include <random>

#include "browse_fixture.h"

namespace brelk::browse_test {
namespace {

EntryBytes Record(const BbsEntry& e) { return EncodeEntry(e); }

TEST(RecordMatchesTest, FieldRules) {
  BbsEntry e;  // every text field blank
  const EntryBytes blank = Record(e);
  e.software = "Wildcat! 4";
  e.comment3 = "  Doors and Files  ";
  const EntryBytes some = Record(e);
  BbsEntry zeros;
  zeros.netAddress = std::string("1:234\0/5\0\0", 10);
  EntryBytes nul = Record(zeros);
  BbsEntry full;
  full.bbsName = std::string(39, 'n') + "Z";  // the whole width, up against the location
  full.location = "Austin, TX";
  const EntryBytes packed = Record(full);
  // Never-written fields hold zero bytes, which count as blanks.
  std::fill(nul.begin() + entry::kSysopOffset, nul.begin() + entry::kSysopOffset + entry::kSysopWidth, 0);

  struct Case {
    const EntryBytes* record;
    std::string typed;
    bool matches;
  };
  for (const Case& c : {
           Case{&some, "wildcat", true},     // case does not matter
           Case{&some, "WILDCAT! 4", true},
           Case{&some, "cat! 4 ", false},    // a trailing blank never matches at a field's end
           Case{&some, "doors and", true},
           Case{&some, " Doors", false},     // leading blanks of the field are gone too
           Case{&some, "and ", true},        // inside the field a blank is an ordinary byte
           Case{&some, "", true},            // empty text: any field that is not blank
           Case{&blank, "", false},
           Case{&blank, " ", false},
           Case{&nul, "234 /5", true},       // a zero byte inside the field is a blank
           Case{&nul, "", true},
           Case{&some, std::string(30, 'x'), false},
           Case{&some, "files", true},       // the field's last word, up to its trailing blanks
           Case{&packed, "nZ", true},        // the last byte of a full-width field
           Case{&packed, "ZA", false},       // never across two fields
           Case{&packed, "tx", true},
       }) {
    EXPECT_EQ(RecordMatches(codec::Bytes(c.record->data(), kEntrySize), SearchKey(c.typed)), c.matches)
        << "'" << c.typed << "'";
  }
}

TEST(RecordMatchesTest, EveryOneOfTheTenFieldsIsSearched) {
  std::vector<std::string BbsEntry::*> fields{&BbsEntry::bbsName,    &BbsEntry::location,   &BbsEntry::sysop,
                                               &BbsEntry::software,   &BbsEntry::node1Phone, &BbsEntry::node2Phone,
                                               &BbsEntry::netAddress, &BbsEntry::comment1,   &BbsEntry::comment2,
                                               &BbsEntry::comment3};
  for (auto field : fields) {
    BbsEntry e;
    e.*field = "xyzzy";
    const EntryBytes bytes = Record(e);
    EXPECT_TRUE(RecordMatches(codec::Bytes(bytes.data(), kEntrySize), SearchKey("XyZ")));
  }
  BbsEntry owner;
  owner.enteredBy = "xyzzy";  // not a searched field
  const EntryBytes bytes = Record(owner);
  EXPECT_FALSE(RecordMatches(codec::Bytes(bytes.data(), kEntrySize), SearchKey("xyz")));
}

// The scan compares keys without blanks at their ends on the fields as stored: it must agree with
// the rule itself (zero bytes as blanks, fields trimmed and upper-cased, a non-empty field holding
// the key) on records and keys made of the bytes that matter, blanks, zeros and both letter cases,
// of ASCII and of CP437's accented pairs (u-umlaut 81 and 9A), with a-circumflex (83), which has
// no capital.
TEST(RecordMatchesTest, AgreesWithTheRuleOnRandomRecords) {
  const std::vector<std::string BbsEntry::*> fields{
      &BbsEntry::bbsName,    &BbsEntry::location,   &BbsEntry::sysop,    &BbsEntry::software, &BbsEntry::node1Phone,
      &BbsEntry::node2Phone, &BbsEntry::netAddress, &BbsEntry::comment1, &BbsEntry::comment2, &BbsEntry::comment3};
  static constexpr char kBytes[] = {'a', 'A', 'b', 'B', ' ', '\0', '\x9a', '\x81', '\x83'};
  std::mt19937 random(7);
  auto text = [&](std::size_t most) {
    std::string t(random() % (most + 1), ' ');
    for (char& c : t) c = kBytes[random() % sizeof kBytes];
    return t;
  };
  auto clean = [](std::string t) {
    for (char& c : t) c = c == '\0' ? ' ' : UpperForSearch(c);
    return CleanField(t);
  };
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    BbsEntry e;
    for (auto field : fields) e.*field = text(6);
    const EntryBytes bytes = Record(e);
    const std::string typed = text(4);
    const std::string key = SearchKey(typed);
    bool expected = false;
    for (auto field : fields) {
      // The field as stored: padded with blanks to its width by the record.
      const std::string shown = clean(DecodeEntry(bytes).*field);
      if (!shown.empty() && shown.find(key) != std::string::npos) expected = true;
    }
    matched += expected;
    ASSERT_EQ(RecordMatches(codec::Bytes(bytes.data(), kEntrySize), key), expected) << "'" << typed << "'";
  }
  EXPECT_GT(matched, 300);
  EXPECT_LT(matched, 2700);
}

class TextSearchTest : public BrowseTest {
 protected:
  // n entries whose names hold "match" when the record number is in matching.
  void StoreWithMatches(int n, const std::vector<int>& matching) {
    std::vector<BbsEntry> entries;
    for (int r = 1; r <= n; ++r) {
      const bool hit = std::find(matching.begin(), matching.end(), r) != matching.end();
      entries.push_back(Named((hit ? "Match " : "Other ") + std::to_string(r)));
    }
    Store(entries);
  }
};

// A UTF-8 caller types accented capitals and small letters alike; the letters CP437 has in one
// case only, and the plain u of another name, stay apart.
TEST_F(TextSearchTest, AccentedLettersMatchInEitherCaseForAUtf8Caller) {
  terminal.SetCharset(CallerCharset::kUtf8);
  Store({Named("J\x81rg M\x81ller-\x8f" "berg"), Named("Muller's Place"), Named("Ch\x83teau")});
  struct Case {
    const char* typed;  // as the caller's terminal sends it
    const char* match;  // the only match's row, from column 1
  };
  for (const Case& c : {
           Case{"M\xc3\x9cLLER", "001  J\x81rg M\x81ller-\x8f" "berg"},
           Case{"m\xc3\xbcller", "001  J\x81rg M\x81ller-\x8f" "berg"},
           Case{" M\xc3\x9cLLER-\xc3\xa5", "001  J\x81rg M\x81ller-\x8f" "berg"},  // the path that trims
           Case{"\xc3\x85" "BERG", "001  J\x81rg M\x81ller-\x8f" "berg"},
           Case{"\xc3\x9c" "LLER", "001  J\x81rg M\x81ller-\x8f" "berg"},  // the first byte in its other case
           Case{"MULLER", "002  Muller's Place"},
           Case{"CH\xc3\xa2T", "003  Ch\x83teau"},
       }) {
    SCOPED_TRACE(c.typed);
    Run(TextSearch, std::string(c.typed) + "\r");
    EXPECT_EQ(Trimmed(3).substr(0, std::strlen(c.match)), c.match);
    EXPECT_EQ(Trimmed(4), "");
  }
  Run(TextSearch, "CH\xc3\x82T\r");  // A-circumflex has no CP437 form: the key is "CHT"
  EXPECT_EQ(ColumnOf(13, "No Matches Found!"), 40 - 17 / 2);
}

TEST_F(TextSearchTest, ScanReadsTheFileOnceInOrder) {
  StoreWithMatches(600, {3, 299, 300, 599});
  const int readsBefore = fake.files.counts["read"];
  EXPECT_EQ(FindMatches(data, "match"), (std::vector<std::int16_t>{3, 299, 300, 599}));
  // ForEachRecord's blocks of 256 records: three reads for 600, none per record.
  EXPECT_EQ(fake.files.counts["read"] - readsBefore, 3);
  EXPECT_EQ(fake.files.counts["lock"], 0);
}

TEST_F(TextSearchTest, SeventeenMatchesGiveAnEmptySecondPage) {
  std::vector<int> matching;
  for (int r = 1; r <= 17; ++r) matching.push_back(2 * r);
  StoreWithMatches(40, matching);
  Run(TextSearch, "match\r");
  EXPECT_EQ(Trimmed(3).substr(0, 13), "002  Match 2 ");
  EXPECT_EQ(Trimmed(19).substr(0, 14), "034  Match 34 ");
  EXPECT_NE(Row(23).find("(V)iew Entry, (N)ext Page, or (E)xit"), std::string::npos);
  Run(TextSearch, "match\rx");
  for (int row = 3; row <= 19; ++row) EXPECT_EQ(Trimmed(row), "") << row;
  EXPECT_EQ(Trimmed(1).substr(0, 12), "Rec  BBS Nam");
  EXPECT_NE(Row(23).find("(V)iew Entry in Detail or (E)xit to Main Menu"), std::string::npos);
}

TEST_F(TextSearchTest, EighteenthMatchOpensTheSecondPage) {
  std::vector<int> matching;
  for (int r = 1; r <= 18; ++r) matching.push_back(r + 2);
  StoreWithMatches(25, matching);
  Run(TextSearch, "MATCH\r ");
  EXPECT_EQ(Trimmed(3).substr(0, 14), "020  Match 20 ");
  EXPECT_EQ(Trimmed(4), "");
  Run(TextSearch, "MATCH\r e");
  EXPECT_FALSE(exhausted) << "E returns to the main menu";
  // An entry viewed from the second page, then Enter: the second page again.
  Run(TextSearch, "MATCH\r v1\r\r");
  EXPECT_EQ(Trimmed(3).substr(0, 14), "020  Match 20 ");
  EXPECT_NE(Row(23).find("(V)iew Entry in Detail or (E)xit to Main Menu"), std::string::npos);
}

TEST_F(TextSearchTest, ViewPromptOpensAnyRecordAndShowsThePageAgain) {
  StoreWithMatches(30, {5, 6});
  // Record 1 did not match; it is opened all the same.
  Run(TextSearch, "match\rv1\r");
  EXPECT_NE(Row(6).find("Other 1"), std::string::npos) << Row(6);
  EXPECT_EQ(ColumnOf(6, "1/30    "), 60);
  Run(TextSearch, "match\rv1\r\r");
  EXPECT_EQ(Trimmed(3).substr(0, 12), "005  Match 5");
  EXPECT_EQ(Trimmed(4).substr(0, 12), "006  Match 6");
  Sent();
  Run(TextSearch, "match\rv31\r");
  EXPECT_NE(Sent().find("No Such Record!"), std::string::npos);
  EXPECT_EQ(ColumnOf(23, "Enter The Record Number To View:"), 2);
  Run(TextSearch, "match\rv0\r");
  EXPECT_FALSE(exhausted);
}

TEST_F(TextSearchTest, NoMatchesSaysSoForThreeSeconds) {
  StoreWithMatches(5, {});
  const std::int32_t before = fake.clock.Ticks();
  Run(TextSearch, "zebra\r");
  EXPECT_FALSE(exhausted);
  EXPECT_EQ(ColumnOf(13, "No Matches Found!"), 40 - 17 / 2);
  EXPECT_GE(fake.clock.Ticks() - before, TicksForSeconds(3));
  EXPECT_EQ(Trimmed(1).find("Enter the text"), std::string::npos);
}

TEST_F(TextSearchTest, AKillBetweenScanAndPageLeavesItsLineEmpty) {
  StoreWithMatches(10, {2, 10});
  // Another node kills record 10 after the scan found it, as the page reads its first line.
  fake.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "read" && path == kDataFileName && fake.files.counts["read"] == 2)
      fake.files.files[kDataFileName].resize(9 * kEntrySize);
  };
  Run(TextSearch, "match\r");
  EXPECT_EQ(Trimmed(3).substr(0, 12), "002  Match 2");
  EXPECT_EQ(Trimmed(4), "");
}

}  // namespace
}  // namespace brelk::browse_test
