// BRELK.DAT operations on the in-memory file system: counting, reading and writing records,
// entry ids, the cleared entry, the int16 limit, the writer lock with its retry rule, the
// stale-index marker every change makes first, and a BRELK.NEW left over.
#include "database/data_file.h"

#include <gtest/gtest.h>

#include "database/reindex_marker.h"
#include "database_fixture.h"
#include "support/error_of.h"

namespace brelk {
namespace {

using test_support::ErrorOf;
using testing::MakeEntry;
using testing::MemoryDatabase;

std::int16_t Append(MemoryDatabase& db, BbsEntry& e) {
  return db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.AppendEntry(lock, e); });
}
bool Rewrite(MemoryDatabase& db, std::int32_t r, std::int16_t id, const BbsEntry& e) {
  return db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.RewriteEntryIfSame(lock, r, id, e); });
}

TEST(DataFile, CountsWholeRecordsAndCreatesAMissingFile) {
  MemoryDatabase db;
  EXPECT_EQ(db.data.CountEntries(), 0);
  EXPECT_TRUE(db.files.files.count(kDataFileName));  // opened, so created empty

  for (auto [length, count] : {std::pair{962, 2}, {963, 2}, {481, 1}, {480, 0}}) {
    db.files.files[kDataFileName] = std::string(static_cast<std::size_t>(length), ' ');
    EXPECT_EQ(db.data.CountEntries(), count) << length;
  }
}

TEST(DataFile, GetBbsSetsTheLabelAndNeverReadsOutsideTheFile) {
  MemoryDatabase db;
  db.Store({MakeEntry("First", "1", 1, 300, 1), MakeEntry("Second", "2", 2, 2400, 2)});
  const BbsEntry second = db.data.GetBBS(2);
  EXPECT_EQ(db.state.procedureLabel, "Get BBS");
  EXPECT_EQ(VisibleText(second.bbsName), "Second");
  EXPECT_EQ(second.entryId, 2);

  for (int r : {0, -1, 3, 32767}) EXPECT_EQ(ErrorOf([&] { db.data.GetBBS(r); }), err::kBadRecordNumber) << r;
  // A stray partial record at the end is not a record.
  db.files.files[kDataFileName].append(100, 'x');
  EXPECT_EQ(ErrorOf([&] { db.data.GetBBS(3); }), err::kBadRecordNumber);
}

TEST(DataFile, NextEntryIdIsOneAboveTheHighest) {
  MemoryDatabase db;
  EXPECT_EQ(db.data.NextEntryId(), 1);  // missing file
  db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("c", "3", 0, 0, 3)});  // entry 2 was killed
  EXPECT_EQ(db.data.NextEntryId(), 4);
  db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("b", "2", 0, 0, 2)});  // entry 3 was killed
  EXPECT_EQ(db.data.NextEntryId(), 3);
  db.Store({MakeEntry("z", "1", 0, 0, -7)});
  EXPECT_EQ(db.data.NextEntryId(), 1);
}

TEST(DataFile, NextEntryIdPastTheInt16LimitTakesTheLowestFreeId) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("b", "2", 0, 0, 32767), MakeEntry("c", "3", 0, 0, 2),
            MakeEntry("d", "4", 0, 0, 4)});
  EXPECT_EQ(db.data.NextEntryId(), 3);
}

TEST(DataFile, ClearEntryBlanksTheFieldsAndStampsTheCaller) {
  MemoryDatabase db;
  db.state.caller.userName = "Bartholomew Fitzgerald-Smythe III";  // 33 characters
  BbsEntry e = testing::MakeEntry("Old", "555", 35000, 28800, 17);
  e.location = std::string("Somewhere\0\0", 11);
  e.hdMegs = 5, e.cdRoms = 2, e.flags = 255;
  e.reserved.fill(0xAB);
  ClearEntry(e, db.state.caller.userName);

  BbsEntry expected;
  expected.entryId = 17;
  expected.enteredBy = "Bartholomew Fitzgerald-Sm";
  EXPECT_EQ(EncodeEntry(e), EncodeEntry(expected));  // all blanks and zeros but the id
  EXPECT_EQ(e.bbsName, std::string(40, ' '));
  EXPECT_EQ(e.enteredBy.size(), 25u);
}

TEST(DataFile, AppendEntryWritesAtTheEndAsItIsUnderTheLockWithAFreshId) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1)});
  BbsEntry mine = MakeEntry("Mine", "2", 0, 0, 1);  // id fixed when the form opened
  // Another node adds an entry while this caller fills in the form.
  db.files.files[kDataFileName] += testing::EncodeAll({MakeEntry("Theirs", "3", 0, 0, 2)});
  EXPECT_EQ(Append(db, mine), 3);
  EXPECT_EQ(mine.entryId, 3);
  EXPECT_EQ(VisibleText(db.data.ReadEntryKeepingLabel(2).bbsName), "Theirs");
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(3), testing::Stored(mine));
  EXPECT_NO_THROW(db.files.LockExclusive(kDataLockFileName));  // released again
}

TEST(DataFile, AppendHealsAPartialRecordLeftAtTheEnd) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1)});
  db.files.files[kDataFileName].append(200, '\0');
  BbsEntry e = MakeEntry("b");
  EXPECT_EQ(Append(db, e), 2);
  EXPECT_EQ(db.files.files[kDataFileName].size(), 2 * kEntrySize);
}

TEST(DataFile, RefusesToGrowPast32767Entries) {
  MemoryDatabase db;
  db.files.files[kDataFileName] = std::string(kEntrySize * kMaxEntries, ' ');
  const std::string before = db.files.files[kDataFileName];
  BbsEntry e = MakeEntry("One too many");
  try {
    Append(db, e);
    FAIL() << "appended entry 32768";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), err::kOverflow);
    EXPECT_NE(std::string(error.what()).find("32767"), std::string::npos) << error.what();
  }
  EXPECT_EQ(db.files.files[kDataFileName], before);
  EXPECT_EQ(db.data.CountEntries(), kMaxEntries);

  db.files.files[kDataFileName].append(kEntrySize, ' ');  // written by something else
  EXPECT_EQ(ErrorOf([&] { db.data.CountEntries(); }), err::kOverflow);
}

TEST(DataFile, RewriteEntryIfSameChecksTheRecordStillHoldsTheEntry) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("b", "2", 0, 0, 2)});
  BbsEntry edited = MakeEntry("b edited", "2", 0, 0, 2);
  EXPECT_TRUE(Rewrite(db, 2, 2, edited));
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(2), testing::Stored(edited));

  // Another node killed record 1: entry 2 is now record 1 and record 2 is gone.
  db.Store({edited});
  const std::string before = db.files.files[kDataFileName];
  EXPECT_FALSE(Rewrite(db, 2, 2, MakeEntry("lost", "2", 0, 0, 2)));
  EXPECT_FALSE(Rewrite(db, 1, 1, MakeEntry("wrong", "2", 0, 0, 1)));
  EXPECT_EQ(db.files.files[kDataFileName], before);
  EXPECT_EQ(db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.FindEntryId(lock, 2); }), 1);
}

TEST(DataFile, LockHeldByAnotherNodeIsRetriedThroughTheGate) {
  MemoryDatabase db;
  db.files.heldElsewhere.insert(kDataLockFileName);
  // The other node lets go during the second pause.
  db.gate.onRetry = [&] {
    if (db.gate.retries == 2) db.files.heldElsewhere.clear();
  };
  BbsEntry e = MakeEntry("Patient");
  EXPECT_EQ(Append(db, e), 1);
  EXPECT_EQ(db.gate.retries, 2);
}

TEST(DataFile, LockNeverFreedEndsInError70WithNothingWritten) {
  MemoryDatabase db;
  db.files.heldElsewhere.insert(kDataLockFileName);
  db.gate.allowed = 3;
  BbsEntry e = MakeEntry("Impatient");
  EXPECT_EQ(ErrorOf([&] { Append(db, e); }), err::kPermissionDenied);
  EXPECT_EQ(db.gate.retries, 4);  // three pauses allowed, the fourth refused
  EXPECT_EQ(db.files.files.count(kDataFileName), 0u);
}

TEST(DataFile, DeleteEntryByIdKeepsTheOrderAndReplacesALeftOverNewFile) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("b", "2", 0, 0, 2), MakeEntry("c", "3", 0, 0, 3)});
  db.files.files[kNewDataFileName] = std::string(10 * kEntrySize, 'x');  // an interrupted kill's
  auto kill = [&](std::int16_t id) {
    return db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.DeleteEntryById(lock, id); });
  };
  EXPECT_TRUE(kill(2));
  EXPECT_EQ(db.files.files[kDataFileName], testing::EncodeAll({MakeEntry("a", "1", 0, 0, 1), MakeEntry("c", "3", 0, 0, 3)}));
  EXPECT_EQ(db.files.files.count(kNewDataFileName), 0u);  // renamed into place

  const std::string before = db.files.files[kDataFileName];
  EXPECT_FALSE(kill(2));  // gone already, perhaps killed on another node
  EXPECT_EQ(db.files.files[kDataFileName], before);
  EXPECT_TRUE(kill(1));
  EXPECT_TRUE(kill(3));
  EXPECT_EQ(db.files.files[kDataFileName], "");
}

TEST(DataFile, EveryChangeOfTheDataFileMarksTheIndexesStaleFirst) {
  struct Case {
    const char* what;
    std::function<bool(BbsDataFile&, const DataFileLock&)> change;  // false: it changes nothing
  } cases[] = {
      {"append", [](BbsDataFile& d, const DataFileLock& l) {
         BbsEntry e = MakeEntry("new");
         d.AppendEntry(l, e);
         return true;
       }},
      {"append several", [](BbsDataFile& d, const DataFileLock& l) {
         std::vector<BbsEntry> e = {MakeEntry("x"), MakeEntry("y")};
         d.AppendEntries(l, e);
         return true;
       }},
      {"rewrite", [](BbsDataFile& d, const DataFileLock& l) { return d.RewriteEntryIfSame(l, 2, 2, MakeEntry("b2", "2", 0, 0, 2)); }},
      {"rewrite of a moved entry", [](BbsDataFile& d, const DataFileLock& l) {
         return d.RewriteEntryIfSame(l, 2, 1, MakeEntry("b2", "2", 0, 0, 1));
       }},
      {"kill", [](BbsDataFile& d, const DataFileLock& l) { return d.DeleteEntryById(l, 1); }},
      {"kill of an entry that is gone", [](BbsDataFile& d, const DataFileLock& l) { return d.DeleteEntryById(l, 9); }},
      {"append of nothing", [](BbsDataFile& d, const DataFileLock& l) {
         d.AppendEntries(l, {});
         return false;
       }},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    db.Store({MakeEntry("a", "1", 0, 0, 1), MakeEntry("b", "2", 0, 0, 2)});
    int changes = 0;
    db.files.beforeOp = [&](const std::string& op, const std::string& path) {
      // BRELK.DAT changes by a write to it, or by the rename of BRELK.NEW over it.
      if ((op == "write" && path == kDataFileName) || (op == "rename" && path == kNewDataFileName)) {
        ++changes;
        EXPECT_TRUE(IndexesMarkedStale(db.files)) << c.what << ": " << op << " before the marker";
      }
    };
    const bool changed = db.data.WithDataLock([&](const DataFileLock& lock) { return c.change(db.data, lock); });
    EXPECT_EQ(changes > 0, changed) << c.what;
    EXPECT_EQ(IndexesMarkedStale(db.files), changed) << c.what << ": marked only when it really writes";
  }
}

TEST(DataFile, ALeftOverNewFileIsRemovedUnlessItMayBeTheOnlyCopy) {
  const std::string three = testing::EncodeAll({MakeEntry("a"), MakeEntry("b"), MakeEntry("c")});
  struct Case {
    const char* what;
    std::optional<std::string> data, newFile;
    bool kept;
  } cases[] = {
      {"beside an empty BRELK.DAT", std::string(), three, true},
      {"with no BRELK.DAT", std::nullopt, three, true},
      {"empty, beside an empty BRELK.DAT", std::string(), std::string(), false},
      {"beside a list", three.substr(0, 2 * kEntrySize), three, false},
      {"cut short beside a list", three, three.substr(0, 100), false},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    if (c.data) db.files.files[kDataFileName] = *c.data;
    db.files.files[kNewDataFileName] = *c.newFile;
    EXPECT_EQ(NewFileMayBeTheOnlyCopy(db.files), c.kept) << c.what;
    db.data.WithDataLock([&](const DataFileLock& lock) { db.data.RemoveLeftOverNewFile(lock); });
    EXPECT_EQ(db.files.files.count(kNewDataFileName), c.kept ? 1u : 0u) << c.what;
    if (c.kept) {
      EXPECT_EQ(db.files.files[kNewDataFileName], three) << c.what;
    }
    EXPECT_EQ(db.files.files.count(kDataFileName), c.data ? 1u : 0u) << c.what;
  }
  MemoryDatabase none;
  EXPECT_NO_THROW(none.data.WithDataLock([&](const DataFileLock& lock) { none.data.RemoveLeftOverNewFile(lock); }));
  EXPECT_EQ(none.files.counts["remove"], 0);
}

}  // namespace
}  // namespace brelk
