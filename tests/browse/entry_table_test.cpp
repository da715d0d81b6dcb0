// The table line of the listing and the search, as bytes for an ANSI and a plain caller and as
// the local screen shows it, the page frame, and the sort options menu's answers.
#include "browse/entry_table.h"

#include "browse/sort_menu.h"
#include "browse_fixture.h"
#include "database/index_files.h"

namespace brelk::browse_test {
namespace {

class EntryTableTest : public BrowseTest {};

TEST_F(EntryTableTest, TableLineCases) {
  struct Case {
    std::int32_t record;
    BbsEntry entry;
    std::string plain;
  };
  BbsEntry all = Named("Night Owl", "212-555-0187", 28800);
  all.flags = 0xFF;
  BbsEntry longName = Named("The Very Long Name Of A Board Past Thirty", "1-800-555-0100", 115200);
  BbsEntry unwritten = Named(std::string("Nul\0\0", 5), std::string(20, '\0'), 0);
  unwritten.flags = feature::kRipGraphics | feature::kHst;
  const std::vector<Case> cases{
      {7, all, "007  Night Owl                       212-555-0187          28800  BFVR3HZ4"},
      // Four digits in full; a name cut at 30 and a six-digit speed losing its first digit.
      {1234, longName, "1234  The Very Long Name Of A Board   1-800-555-0100        15200  --------"},
      {12, unwritten, "012  Nul                                                       0  ---R-H--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const BbsEntry stored = DecodeEntry(EncodeEntry(c.entry));
    const std::size_t digits = c.plain.find(' ');
    // An ANSI caller: each field behind its own colour.
    EXPECT_EQ(TableLine(terminal, c.record, stored),
              "\x1b[40m\x1b[1m\x1b[31m" + c.plain.substr(0, digits + 2) + "\x1b[40m\x1b[1m\x1b[37m" +
                  c.plain.substr(digits + 2, 32) + "\x1b[40m\x1b[1m\x1b[35m" + c.plain.substr(digits + 34, 22) +
                  "\x1b[40m\x1b[1m\x1b[32m" + c.plain.substr(digits + 56, 7) + "\x1b[40m\x1b[1m\x1b[31m" +
                  c.plain.substr(digits + 63));
    terminal.SetGraphics("0");
    EXPECT_EQ(TableLine(terminal, c.record, stored), c.plain);
    terminal.SetGraphics("1");
  }
}

TEST_F(EntryTableTest, PageFrame) {
  DrawTablePage(ctx);
  EXPECT_EQ(clearer.clears, 1);
  EXPECT_EQ(Trimmed(1), "Rec  BBS Name                        Node1 Phone           Baud   Flags");
  EXPECT_EQ(AttrAt(1, 1), Attribute(PcColour::kYellow, PcColour::kBlack));
  for (int row : {2, 20}) {
    EXPECT_EQ(Trimmed(row), std::string(76, static_cast<char>(205))) << row;
    EXPECT_EQ(AttrAt(76, row), Attribute(PcColour::kDarkGrey, PcColour::kBlack));
  }
  EXPECT_EQ(Trimmed(21), "Flags:  CallBack    Free    V.SysOp    RIP    V.32    HST    Zyxel    V.34");
  EXPECT_EQ(AttrAt(1, 21), Attribute(PcColour::kLightBlue, PcColour::kBlack));
  EXPECT_EQ(AttrAt(13, 21), Attribute(PcColour::kLightCyan, PcColour::kBlack));  // the B
}

TEST_F(EntryTableTest, SortMenuAnswers) {
  struct Case {
    std::string keys;
    SortChoice answer;
  };
  for (const Case& c : {Case{"\r", SortChoice::kName}, Case{"n", SortChoice::kPhone},
                        Case{"\x1b[B\x1b[B\r", SortChoice::kBaud}, Case{"r", SortChoice::kReturn},
                        Case{"~", SortChoice::kReturn}}) {
    SCOPED_TRACE(c.keys);
    Type(c.keys);
    EXPECT_EQ(SortOptionsMenu(ctx), c.answer);
  }
  EXPECT_NE(Row(12).find("Sort Options"), std::string::npos) << Row(12);

  // A RIP caller gets the scene and answers with one key, in either case.
  state.caller.rip = true;
  fake.files.files["QOVSORT.RIP"] = "!|sort\r\n";
  Sent();
  for (const Case& c : {Case{"b", SortChoice::kName}, Case{"N", SortChoice::kPhone}, Case{"m", SortChoice::kBaud},
                        Case{"x", SortChoice::kReturn}}) {
    Type(c.keys);
    EXPECT_EQ(SortOptionsMenu(ctx), c.answer) << c.keys;
  }
  EXPECT_NE(Sent().find("!|sort\r\n"), std::string::npos);
  EXPECT_EQ(SortIndexFileName(SortChoice::kBaud), std::string(kBaudIndexFileName));
  EXPECT_EQ(SortIndexFileName(SortChoice::kReturn), nullptr);
}

}  // namespace
}  // namespace brelk::browse_test
