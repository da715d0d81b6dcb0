// The four index files: their bytes after a rebuild (against the index steps done literally,
// key list by key list), the start-up check, the writer lock, the int16 limit, and a reader
// that is handed record numbers a data file does not have.
#include "database/index_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <utility>

#include "database/index_sort.h"
#include "database/reindex_marker.h"
#include "database_fixture.h"

namespace brelk {
namespace {

using testing::IndexNumbers;
using testing::MakeEntry;
using testing::MemoryDatabase;

std::string FileOf(MemoryDatabase& db, const char* name) { return db.files.files.at(name); }

TEST(IndexFiles, RebuildWritesEachOrderAsRecordNumbers) {
  MemoryDatabase db;
  db.Store({MakeEntry("apple", "555-2000", 35431, 14400, 1), MakeEntry("Zebra", "555-1000", 35430, 28800, 2),
            MakeEntry("Night Owl", "555 3000", 35432, 2400, 3)});
  const std::optional<BbsEntry> last = RebuildIndexes(db.data);
  EXPECT_EQ(IndexNumbers(FileOf(db, kNamesIndexFileName)), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(IndexNumbers(FileOf(db, kPhoneIndexFileName)), (std::vector<int>{3, 2, 1}));  // blank before '-'
  EXPECT_EQ(IndexNumbers(FileOf(db, kUpdatedIndexFileName)), (std::vector<int>{3, 1, 2}));  // newest first
  EXPECT_EQ(IndexNumbers(FileOf(db, kBaudIndexFileName)), (std::vector<int>{2, 1, 3}));  // 28800 14400 02400
  EXPECT_EQ(FileOf(db, kNamesIndexFileName), std::string("\x03\x00\x02\x00\x01\x00", 6));
  // The rebuild hands back the last record it read.
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(VisibleText(last->bbsName), "Night Owl");
}

// The index files exactly as the rebuild steps define them, one key list and one Shell sort
// per file, for a data file's bytes.
std::string LiteralIndex(const std::string& data, int which) {
  const std::size_t n = data.size() / kEntrySize;
  std::vector<std::string> keys;
  std::vector<std::int16_t> recs;
  for (std::size_t r = 1; r <= n; ++r) {
    const BbsEntry e = DecodeEntry(testing::AsBytes(data).subspan((r - 1) * kEntrySize, kEntrySize));
    recs.push_back(static_cast<std::int16_t>(r));
    keys.push_back(which == 0   ? NameKey(e)
                   : which == 1 ? PhoneKey(e)
                   : which == 2 ? UpdatedKey(e.updated)
                                : BaudKey(e.maxBaud));
  }
  SortKeys(keys, recs, which < 2);
  std::string bytes;
  for (std::int16_t r : recs) bytes += {static_cast<char>(r & 0xFF), static_cast<char>((r >> 8) & 0xFF)};
  return bytes;
}

TEST(IndexFiles, RebuildMatchesTheLiteralSteps) {
  MemoryDatabase db;
  std::mt19937 random(35065);
  const char* names[] = {"Night Owl", "night owl", "Zebra", "apple", "The Dungeon", "Owl's Nest", "ZEBRA"};
  const std::int32_t speeds[] = {300, 1200, 2400, 9600, 14400, 16800, 19200, 28800, 33600, 115200};
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    BbsEntry e = MakeEntry(names[random() % 7], "555-" + std::to_string(1000 + random() % 40),
                           35000 + static_cast<std::int32_t>(random() % 30), speeds[random() % 10],
                           static_cast<std::int16_t>(i + 1));
    if (i % 97 == 0) e.bbsName.append(3, '\0');  // zero bytes where the name was never written
    // Keys that are not plain digits: "-" in a speed key (-14400 keeps "14400" and ties with
    // 14400), and negative day numbers, which the rebuild ranks as numbers.
    if (i % 89 == 0) e.updated = -e.updated;
    if (i % 83 == 0) e.maxBaud = -e.maxBaud;
    entries.push_back(e);
  }
  // Once full of ties, once with every name and phone number different.
  for (bool distinct : {false, true}) {
    if (distinct) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].bbsName = "BBS " + std::to_string((i * 7919) % entries.size());
        entries[i].node1Phone = "555-" + std::to_string(entries.size() - i);
      }
    }
    db.Store(entries);
    RebuildIndexes(db.data);
    const std::string data = db.files.files[kDataFileName];
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(FileOf(db, kIndexFiles[static_cast<std::size_t>(k)].fileName), LiteralIndex(data, k))
          << kIndexFiles[static_cast<std::size_t>(k)].fileName << (distinct ? " (distinct)" : " (ties)");
  }
}

// The rebuild takes the order the old NAMES.NDX and PHONE.NDX hold as a hint for ranking the
// text keys: whatever they hold, right, stale or damaged, the files written are the literal ones.
TEST(IndexFiles, WhateverTheOldFilesHoldTheRebuildWritesTheLiteralBytes) {
  MemoryDatabase db;
  std::mt19937 random(1994);
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 2000; ++i)
    entries.push_back(MakeEntry("Board " + std::to_string(random() % 300), "555-" + std::to_string(random() % 500),
                                35000, 14400, static_cast<std::int16_t>(i + 1)));
  db.Store(entries);
  const std::string data = db.files.files[kDataFileName];
  const auto numbers = [](std::vector<int> rs) {
    std::string bytes;
    for (int r : rs) bytes += {static_cast<char>(r & 0xFF), static_cast<char>((r >> 8) & 0xFF)};
    return bytes;
  };
  std::vector<int> ascending(2000);
  std::iota(ascending.begin(), ascending.end(), 1);
  const std::function<std::string(int)> cases[] = {
      [&](int k) { return LiteralIndex(data, k); },                              // right
      [&](int k) { std::string s = LiteralIndex(data, k); return std::string(s.rbegin(), s.rend()); },  // bytes reversed
      [&](int) { return numbers(ascending); },                                   // record order
      [&](int k) {                                                               // right but one moved to the front
        std::vector<int> rs = IndexNumbers(LiteralIndex(data, k));
        std::rotate(rs.begin(), rs.begin() + 1000, rs.begin() + 1001);
        return numbers(rs);
      },
      [&](int k) {                                                               // every record twice
        std::vector<int> rs = IndexNumbers(LiteralIndex(data, k));
        rs.insert(rs.end(), rs.begin(), rs.end());
        return numbers(rs);
      },
      [&](int) { return numbers({0, -1, 2001, 32767, -32768, 5, 5, 5}) + "x"; },  // out of range, odd length
      [&](int) { return std::string(); },                                        // empty
      [&](int) {                                                                 // garbage
        std::string s(4000, '\0');
        for (char& c : s) c = static_cast<char>(random());
        return s;
      },
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    for (int k = 0; k < 2; ++k) db.files.files[kIndexFiles[static_cast<std::size_t>(k)].fileName] = cases[c](k);
    RebuildIndexes(db.data);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(FileOf(db, kIndexFiles[static_cast<std::size_t>(k)].fileName), LiteralIndex(data, k))
          << kIndexFiles[static_cast<std::size_t>(k)].fileName << ", old files of case " << c;
  }
}

TEST(IndexFiles, EachFileIsReplacedWholeAndNamesLast) {
  MemoryDatabase db;
  db.Store({MakeEntry("b"), MakeEntry("a")});
  std::vector<std::string> replaced;
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "remove" || op == "write") ADD_FAILURE() << op << " " << path;  // only whole replacements
    if (op == "replace") replaced.push_back(path);
  };
  RebuildIndexes(db.data);
  EXPECT_EQ(replaced, (std::vector<std::string>{kPhoneIndexFileName, kBaudIndexFileName, kUpdatedIndexFileName,
                                                kNamesIndexFileName}));
}

TEST(IndexFiles, AfterTheLastEntryIsKilledAllFourFilesAreEmpty) {
  MemoryDatabase db;
  db.Store({MakeEntry("only")});
  RebuildIndexes(db.data);
  db.Store({});
  EXPECT_FALSE(RebuildIndexes(db.data).has_value());  // nothing read
  for (const IndexFileKind& kind : kIndexFiles) EXPECT_EQ(FileOf(db, kind.fileName), "") << kind.fileName;
}

TEST(IndexFiles, CheckIndexRebuildsOnlyWhenNamesNdxDisagreesOrTheMarkerIsThere) {
  const std::vector<BbsEntry> five = {MakeEntry("e"), MakeEntry("d"), MakeEntry("c"), MakeEntry("b"), MakeEntry("a")};
  struct Case {
    const char* what;
    bool dataFile;
    std::size_t entries;
    int namesLength;  // -1: no NAMES.NDX
    bool marker;      // REINDEX.FLG is there
    bool rebuilds;
  } cases[] = {
      {"5 entries, NAMES.NDX of 8 bytes", true, 5, 8, false, true},
      {"5 entries, no NAMES.NDX", true, 5, -1, false, true},
      {"5 entries, NAMES.NDX of 10 bytes", true, 5, 10, false, false},
      {"5 entries, NAMES.NDX of 11 bytes", true, 5, 11, false, false},  // rounded down
      {"5 entries, NAMES.NDX of 10 bytes, marked stale", true, 5, 10, true, true},
      {"empty data file, no index", true, 0, -1, false, false},
      {"empty data file, no index, marked stale", true, 0, -1, true, true},
      {"empty data file, NAMES.NDX of 2 bytes", true, 0, 2, false, true},
      {"no data file", false, 0, 8, false, false},
      {"no data file, marked stale", false, 0, 8, true, false},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    if (c.dataFile) db.Store(std::vector<BbsEntry>(five.begin(), five.begin() + static_cast<long>(c.entries)));
    if (c.namesLength >= 0) db.files.files[kNamesIndexFileName] = std::string(static_cast<std::size_t>(c.namesLength), '\x07');
    if (c.marker) db.files.files[kReindexMarkerFileName] = "";
    CheckIndex(db.data);
    EXPECT_EQ(db.files.files.count(kReindexMarkerFileName), c.marker && !c.rebuilds ? 1u : 0u) << c.what;
    EXPECT_EQ(db.files.counts["replace"], c.rebuilds ? 4 : 0) << c.what;
    if (c.rebuilds) {
      for (const IndexFileKind& kind : kIndexFiles) EXPECT_EQ(FileOf(db, kind.fileName).size(), 2 * c.entries) << c.what;
    } else {
      EXPECT_FALSE(db.files.files.count(kPhoneIndexFileName)) << c.what;
      EXPECT_EQ(db.files.files.count(kNamesIndexFileName), c.namesLength >= 0 ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(db.files.files.count(kDataFileName), c.dataFile ? 1u : 0u) << c.what;
  }
}

TEST(IndexFiles, CheckIndexLooksAgainOnceItHoldsTheLock) {
  MemoryDatabase db;
  db.Store({MakeEntry("b"), MakeEntry("a")});
  RebuildIndexes(db.data);
  db.files.files[kReindexMarkerFileName] = "";
  // Another node holds the lock, and rebuilds before it lets go.
  db.files.heldElsewhere.insert(kDataLockFileName);
  db.gate.onRetry = [&] {
    db.files.files.erase(kReindexMarkerFileName);
    db.files.heldElsewhere.clear();
  };
  db.files.counts.clear();
  CheckIndex(db.data);
  EXPECT_EQ(db.gate.retries, 1);
  EXPECT_EQ(db.files.counts["replace"], 0);
}

TEST(IndexFiles, RebuildRemovesTheMarkerOnlyOnceAllFourFilesAreInPlace) {
  MemoryDatabase db;
  db.Store({MakeEntry("b"), MakeEntry("a")});
  db.files.files[kReindexMarkerFileName] = "";
  int replaced = 0;
  bool failNames = true;  // the last replacement fails once: the marker stays for the next try
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "replace") ++replaced;
    if (op == "replace" && path == kNamesIndexFileName && std::exchange(failNames, false))
      throw RunTimeError(err::kDiskFull, "injected");
    if (op == "remove" && path == kReindexMarkerFileName) {
      EXPECT_EQ(replaced, 4);
    }
  };
  EXPECT_THROW(RebuildIndexes(db.data), RunTimeError);
  EXPECT_TRUE(IndexesMarkedStale(db.files));
  replaced = 0;
  RebuildIndexes(db.data);
  EXPECT_FALSE(IndexesMarkedStale(db.files));
  EXPECT_EQ(IndexNumbers(FileOf(db, kNamesIndexFileName)), (std::vector<int>{2, 1}));
}

TEST(IndexFiles, RebuildRemovesStaleTemporariesAndKeepsALiveProcesssOnes) {
  MemoryDatabase db;
  db.Store({MakeEntry("b"), MakeEntry("a")});
  db.files.runningPids = {42};
  for (const IndexFileKind& kind : kIndexFiles) {
    db.files.files[ReplaceWholeTemporaryName(kind.fileName, 41, 0)] = "a killed node's";
    db.files.files[ReplaceWholeTemporaryName(kind.fileName, 42, 0)] = "a live node's";
  }
  db.files.files[kNewDataFileName] = "a killed kill's";
  RebuildIndexes(db.data);
  for (const IndexFileKind& kind : kIndexFiles) {
    EXPECT_FALSE(db.files.files.count(ReplaceWholeTemporaryName(kind.fileName, 41, 0))) << kind.fileName;
    EXPECT_TRUE(db.files.files.count(ReplaceWholeTemporaryName(kind.fileName, 42, 0))) << kind.fileName;
  }
  EXPECT_FALSE(db.files.files.count(kNewDataFileName));

  // An older version's BRELK.NEW beside an empty list is kept through the rebuild.
  db.Store({});
  db.files.files[kNewDataFileName] = testing::EncodeAll({MakeEntry("only copy")});
  RebuildIndexes(db.data);
  EXPECT_TRUE(db.files.files.count(kNewDataFileName));
}

TEST(IndexFiles, RebuildWaitsForTheLockAndWritesNothingWhenRefused) {
  MemoryDatabase db;
  db.Store({MakeEntry("a"), MakeEntry("b")});
  db.files.heldElsewhere.insert(kDataLockFileName);
  db.gate.allowed = 2;
  try {
    RebuildIndexes(db.data);
    FAIL() << "rebuilt without the lock";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
  }
  EXPECT_EQ(db.files.counts["replace"], 0);

  db.gate.retries = 0;
  db.gate.onRetry = [&] { db.files.heldElsewhere.clear(); };
  RebuildIndexes(db.data);
  EXPECT_EQ(db.gate.retries, 1);
  EXPECT_EQ(IndexNumbers(FileOf(db, kNamesIndexFileName)), (std::vector<int>{1, 2}));
}

TEST(IndexFiles, DataFilePast32767RecordsCannotBeIndexed) {
  MemoryDatabase db;
  db.files.files[kDataFileName] = std::string(kEntrySize * (kMaxEntries + 1), ' ');
  try {
    RebuildIndexes(db.data);
    FAIL() << "indexed 32768 records";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::kOverflow);
  }
  EXPECT_EQ(db.files.counts["replace"], 0);
}

TEST(IndexFiles, RebuildAtTheLimitNumbersEveryRecord) {
  MemoryDatabase db;
  std::vector<BbsEntry> entries(kMaxEntries);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = MakeEntry("BBS " + std::to_string(i % 1000));
  db.Store(entries);
  RebuildIndexes(db.data);
  const std::vector<std::int16_t> names = LoadIndex(db.files, kNamesIndexFileName, kMaxEntries);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxEntries));
  EXPECT_EQ(names.front(), 1);  // "BBS 0" of record 1 first among its equals
  EXPECT_EQ(*std::max_element(names.begin(), names.end()), kMaxEntries);
}

TEST(IndexFiles, ReaderSkipsRecordNumbersTheDataFileDoesNotHave) {
  MemoryFileSystem files;
  EXPECT_TRUE(LoadIndex(files, kNamesIndexFileName, 5).empty());  // missing
  // 3, 0, -1, 6 (past 5 entries), 5, 3 again, 32767, -32768, 1, then one stray byte.
  files.files[kNamesIndexFileName] = std::string("\x03\x00\x00\x00\xFF\xFF\x06\x00\x05\x00\x03\x00\xFF\x7F\x00\x80\x01\x00\x02", 19);
  EXPECT_EQ(LoadIndex(files, kNamesIndexFileName, 5), (std::vector<std::int16_t>{3, 5, 1}));
  EXPECT_EQ(LoadIndex(files, kNamesIndexFileName, 2), (std::vector<std::int16_t>{1}));
  EXPECT_TRUE(LoadIndex(files, kNamesIndexFileName, 0).empty());
}

}  // namespace
}  // namespace brelk
