// The list files byte for byte: entry lines against hand-written text, a whole plain and ANSI
// file, the order taken from the index of the sort setting, and stale index numbers skipped.
#include "browse/list_file.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "database/data_file_lock.h"
#include "database/index_files.h"
#include "../database/database_fixture.h"

namespace brelk {
namespace {

using testing::EncodeAll;
using testing::MakeEntry;
using testing::MemoryDatabase;
using testing::Stored;

const std::string kRule(76, static_cast<char>(205));
const std::string kHeading = "BBS Name                        Node1 Phone           Baud   Flags";
const std::string kLegend = "Flags:  Call(B)ack  (F)ree  (V).SysOp  (R)IP  V.(3)2  (H)ST  (Z)yxel  V.3(4)";
// 1 + 16 blanks + the 45-character text + 17 blanks: centred in 78 behind one blank.
const std::string kFooter = std::string(17, ' ') + "-=*> This List Created By Vantrell v1.30 <*=-" + std::string(17, ' ');

TEST(ListFileTest, FlagLetters) {
  struct Case {
    std::int16_t flags;
    const char* letters;
  };
  for (const Case& c : {Case{0, "--------"}, Case{1, "B-------"}, Case{2, "-F------"}, Case{4, "--V-----"},
                        Case{8, "---R----"}, Case{16, "----3---"}, Case{32, "-----H--"}, Case{64, "------Z-"},
                        Case{128, "-------4"}, Case{137, "B--R---4"}, Case{255, "BFVR3HZ4"},
                        Case{static_cast<std::int16_t>(0x7F00), "--------"}})
    EXPECT_EQ(FlagLetters(c.flags), c.letters) << c.flags;
}

TEST(ListFileTest, EntryLines) {
  struct Case {
    BbsEntry entry;
    std::string plain;
  };
  BbsEntry flagged = Stored(MakeEntry("Night Owl", "212-555-0187", 35000, 28800));
  flagged.flags = 0xFF;
  BbsEntry fast = Stored(MakeEntry("The Very Long Name Of A Board Past Thirty", "1-800-555-0100", 0, 115200));
  BbsEntry slow = Stored(MakeEntry("Slow", "555", 0, 300));
  BbsEntry unwritten = MakeEntry(std::string("Nul\0\0", 5), std::string(20, '\0'), 0, 0);
  // Control bytes another program stored; 0x9B is the CP437 cent sign and stays.
  BbsEntry controls = Stored(MakeEntry("X\x1b[2J\x07\x1b[6n \x9b", "555\x05\x7f", 0, 2400));
  const std::vector<Case> cases{
      {flagged, "Night Owl                       212-555-0187          28800  BFVR3HZ4"},
      // The name is cut at 30; a six-digit speed keeps its last five characters.
      {fast, "The Very Long Name Of A Board   1-800-555-0100        15200  --------"},
      {slow, "Slow                            555                     300  --------"},
      {unwritten, "Nul                                                       0  --------"},
      {controls, "X?[2J??[6n \x9b" + std::string(20, ' ') + "555??" + std::string(18, ' ') + "2400  --------"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListEntryLine(c.entry, ListKind::kPlain), c.plain);
    EXPECT_EQ(ListEntryLine(c.entry, ListKind::kAnsi),
              "\x1b[37m" + c.plain.substr(0, 30) + "  \x1b[35m" + c.plain.substr(32, 20) + "  \x1b[32m" +
                  c.plain.substr(54, 5) + "  \x1b[31m" + c.plain.substr(61));
  }
}

TEST(ListFileTest, EmptyListStillGivesTheFrame) {
  MemoryDatabase db;
  const std::string plain = ListFileBytes(db.data, ListKind::kPlain, 1, std::string("@PAUSE@  \0\0\0", 12));
  EXPECT_EQ(plain, kHeading + "\r\n" + kRule + "\r\n" + kRule + "\r\n" + kLegend + "\r\n" + kRule + "\r\n" +
                       " " + kFooter.substr(1) + "\r\n" + "@PAUSE@\r\n" + "\r\n");
  EXPECT_EQ(kFooter.size(), 79u);
}

TEST(ListFileTest, AnsiFileByteForByte) {
  MemoryDatabase db;
  BbsEntry a = MakeEntry("Zebra", "555-0200", 35000, 14400);
  a.flags = 3;
  db.Store({a, MakeEntry("Apple", "555-0100", 35000, 9600)});
  RebuildIndexes(db.data);
  const std::string ansi = ListFileBytes(db.data, ListKind::kAnsi, 1, std::string(10, '\0'));
  const std::string pad25(25, ' '), pad12(12, ' ');
  const std::string expected =
      "\x1b[1m\x1b[33m" + kHeading + "\r\n" +
      "\x1b[30m" + kRule + "\r\n" +
      "\x1b[37mApple" + pad25 + "  \x1b[35m555-0100" + pad12 + "  \x1b[32m 9600  \x1b[31m--------\r\n" +
      "\x1b[37mZebra" + pad25 + "  \x1b[35m555-0200" + pad12 + "  \x1b[32m14400  \x1b[31mBF------\r\n" +
      "\x1b[30m" + kRule + "\r\n" + "\x1b[34m" + kLegend + "\r\n" + "\x1b[30m" + kRule + "\r\n" +
      "\x1b[37m" + kFooter + "\r\n" + "\r\n" + "\x1b[0m\r\n";
  EXPECT_EQ(ansi, expected);
}

// The names of a plain list's entry lines, in file order.
std::string ListedNames(const std::string& list) {
  std::string out;
  std::size_t at = list.find("\r\n", list.find("\r\n") + 2) + 2;  // past the heading and the rule
  while (list.compare(at, kRule.size(), kRule) != 0) {
    out += TrimRight(list.substr(at, 30)) + " ";
    at = list.find("\r\n", at) + 2;
  }
  return out;
}

TEST(ListFileTest, OrderFollowsTheSortSettingAndSkipsStaleNumbers) {
  MemoryDatabase db;
  db.Store({MakeEntry("Bravo", "555-0300"), MakeEntry("Alpha", "555-0900"), MakeEntry("Charlie", "555-0100")});
  RebuildIndexes(db.data);
  auto names = [&](int sortOrder) { return ListedNames(ListFileBytes(db.data, ListKind::kPlain, sortOrder, "")); };
  EXPECT_EQ(names(1), "Alpha Bravo Charlie ");
  EXPECT_EQ(names(2), "Charlie Bravo Alpha ");
  EXPECT_EQ(names(0), "Alpha Bravo Charlie ");  // never-edited settings: name order
  EXPECT_EQ(names(7), "Alpha Bravo Charlie ");
  // Another node killed the last record after the index was written: its number is skipped.
  db.files.files[kDataFileName].resize(2 * kEntrySize);
  EXPECT_EQ(names(1), "Alpha Bravo ");
  EXPECT_EQ(names(2), "Bravo Alpha ");
  EXPECT_EQ(ListFileBytes(db.data, ListKind::kPlain, 2, "").find('\x1b'), std::string::npos);
}

// Another node's kill (the data file shortened and the index rebuilt, under the data lock) that
// comes between reading BRELK.DAT and reading the index must not pair the old records with the
// new numbers: the list would show the killed entry and lose another.
TEST(ListFileTest, AKillOnAnotherNodeWaitsForTheListsReads) {
  MemoryDatabase db;
  db.Store({MakeEntry("Alpha"), MakeEntry("Bravo"), MakeEntry("Charlie")});
  RebuildIndexes(db.data);
  bool killed = false, waited = false;
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (killed || op != "open" || path != kNamesIndexFileName) return;
    killed = true;
    try {
      const auto lock = db.files.LockExclusive(kDataLockFileName);
      // Alpha killed: records 1 and 2 are Bravo and Charlie now.
      db.files.files[kDataFileName] = EncodeAll({MakeEntry("Bravo"), MakeEntry("Charlie")});
      db.files.files[kNamesIndexFileName] = std::string("\x01\x00\x02\x00", 4);
    } catch (const RunTimeError&) {
      waited = true;  // the other node waits for the lock
    }
  };
  EXPECT_EQ(ListedNames(ListFileBytes(db.data, ListKind::kPlain, 1, "")), "Alpha Bravo Charlie ");
  EXPECT_TRUE(waited);
}

TEST(ListFileTest, WriteReplacesTheFileWhole) {
  MemoryDatabase db;
  db.Store({MakeEntry("Alpha")});
  RebuildIndexes(db.data);
  db.files.files["LIST.TXT"] = "old";
  const int replacesBefore = db.files.counts["replace"];
  WriteListFile(db.data, "LIST.TXT", ListKind::kPlain, 1, "%PA");
  EXPECT_EQ(db.files.files["LIST.TXT"], ListFileBytes(db.data, ListKind::kPlain, 1, "%PA"));
  EXPECT_EQ(db.files.counts["replace"], replacesBefore + 1);
}

}  // namespace
}  // namespace brelk
