// What a caller waits on after answering "Y" (an add at the end of the list, a kill of record 1,
// which moves every record behind it) and what every change ends with (the index rebuild), at
// 1,000 to 32,767 entries. Each is measured in the same iterations as its floor, what the disk
// itself costs for the same durable result (disk_floor.h), and the add and the rebuild beside
// SQLite doing the same work with the same four orders indexed (Debian's libsqlite3, rollback
// journal, synchronous=FULL). Every iteration starts from the list as the caller found it:
// BRELK.DAT and the four index files as they stood before the change, synced, and the door's
// copy of the list out of date (another node's change counted), so the door reads BRELK.DAT once
// as a call does. Reported time is the door's; floors, SQLite and the ratios are counters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_support.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"
#include "disk_floor.h"
#include "screens/entry_editing.h"

namespace brelk {
namespace {

using bench::DatabaseOnDisk;
using bench::RealisticEntries;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Wall and processor seconds of one measured piece of work.
struct Measured {
  double wall = 0, cpu = 0;
  template <class Fn>
  void Add(Fn&& fn) {
    const double cpu0 = bench::ProcessorSeconds(RUSAGE_SELF);
    const Clock::time_point t0 = Clock::now();
    fn();
    wall += Since(t0);
    cpu += bench::ProcessorSeconds(RUSAGE_SELF) - cpu0;
  }
};

void Check(int rc, sqlite3* db, int want = SQLITE_OK) {
  if (rc != want) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// The list in SQLite: one row per entry, the texts as stored (blank-padded, so comparisons are
// the format's), the four list orders and the second phone indexed.
class SqliteList {
 public:
  SqliteList(const std::string& path, const std::vector<BbsEntry>& entries) {
    Check(sqlite3_open(path.c_str(), &db_), db_);
    // The door's durability: every commit synced, through a rollback journal.
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE bbs(entryId INTEGER, enteredBy BLOB, updated INTEGER, bbsName BLOB, location BLOB,"
         " sysop BLOB, software BLOB, node1Phone BLOB, node2Phone BLOB, netAddress BLOB, hdMegs INTEGER,"
         " cdRoms INTEGER, maxBaud INTEGER, comment1 BLOB, comment2 BLOB, comment3 BLOB, flags INTEGER,"
         " reserved BLOB)");
    Exec("BEGIN");
    for (const BbsEntry& e : entries) Insert(e);
    Exec("COMMIT");
    CreateListIndexes();
    Exec("CREATE INDEX phone2 ON bbs(node2Phone)");
    Check(sqlite3_prepare_v2(db_,
                             "SELECT 1 FROM bbs WHERE node1Phone = ?1 OR (?1 = node2Phone AND node2Phone <> ?3)"
                             " OR (?2 <> ?3 AND (node1Phone = ?2 OR node2Phone = ?2)) LIMIT 1",
                             -1, &duplicate_, nullptr),
          db_);
  }
  ~SqliteList() {
    sqlite3_finalize(duplicate_);
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_); }
  void CreateListIndexes() {
    Exec("BEGIN");
    Exec("CREATE INDEX names ON bbs(bbsName)");
    Exec("CREATE INDEX phone ON bbs(node1Phone)");
    Exec("CREATE INDEX updat ON bbs(updated DESC)");
    Exec("CREATE INDEX mbaud ON bbs(maxBaud DESC)");
    Exec("COMMIT");
  }
  void DropListIndexes() { Exec("DROP INDEX names; DROP INDEX phone; DROP INDEX updat; DROP INDEX mbaud"); }

  // The add as one transaction: the duplicate query, then the insert.
  bool Add(const BbsEntry& e) {
    Exec("BEGIN IMMEDIATE");
    const EntryBytes rec = EncodeEntry(e);
    const std::string blank(entry::kNode2PhoneWidth, ' ');
    sqlite3_bind_blob(duplicate_, 1, rec.data() + entry::kNode1PhoneOffset, entry::kNode1PhoneWidth, SQLITE_STATIC);
    sqlite3_bind_blob(duplicate_, 2, rec.data() + entry::kNode2PhoneOffset, entry::kNode2PhoneWidth, SQLITE_STATIC);
    sqlite3_bind_blob(duplicate_, 3, blank.data(), static_cast<int>(blank.size()), SQLITE_STATIC);
    const bool duplicate = sqlite3_step(duplicate_) == SQLITE_ROW;
    sqlite3_reset(duplicate_);
    if (!duplicate) Insert(e);
    Exec("COMMIT");
    return !duplicate;
  }
  void DeleteLast() { Exec("DELETE FROM bbs WHERE rowid = (SELECT max(rowid) FROM bbs)"); }

 private:
  void Insert(const BbsEntry& e) {
    if (insert_ == nullptr)
      Check(sqlite3_prepare_v2(db_, "INSERT INTO bbs VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert_, nullptr), db_);
    const EntryBytes rec = EncodeEntry(e);
    auto text = [&](int column, std::size_t offset, std::size_t width) {
      sqlite3_bind_blob(insert_, column, rec.data() + offset, static_cast<int>(width), SQLITE_TRANSIENT);
    };
    using namespace entry;
    sqlite3_bind_int(insert_, 1, e.entryId);
    text(2, kEnteredByOffset, kEnteredByWidth);
    sqlite3_bind_int(insert_, 3, e.updated);
    text(4, kBbsNameOffset, kBbsNameWidth);
    text(5, kLocationOffset, kLocationWidth);
    text(6, kSysopOffset, kSysopWidth);
    text(7, kSoftwareOffset, kSoftwareWidth);
    text(8, kNode1PhoneOffset, kNode1PhoneWidth);
    text(9, kNode2PhoneOffset, kNode2PhoneWidth);
    text(10, kNetAddressOffset, kNetAddressWidth);
    sqlite3_bind_int(insert_, 11, e.hdMegs);
    sqlite3_bind_int(insert_, 12, e.cdRoms);
    sqlite3_bind_int(insert_, 13, e.maxBaud);
    text(14, kComment1Offset, kCommentWidth);
    text(15, kComment2Offset, kCommentWidth);
    text(16, kComment3Offset, kCommentWidth);
    sqlite3_bind_int(insert_, 17, e.flags);
    text(18, kReservedOffset, kReservedWidth);
    Check(sqlite3_step(insert_), db_, SQLITE_DONE);
    sqlite3_reset(insert_);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* duplicate_ = nullptr;
};

BbsEntry NewEntry(long i) {
  BbsEntry e = RealisticEntries(1, static_cast<std::uint32_t>(i))[0];
  e.node1Phone = "999-" + std::to_string(100000 + i);  // never a duplicate
  e.node2Phone.clear();
  return e;
}

// Cut back to its old length, synced so the next measurement does not pay for it.
void TruncateTo(const std::string& path, std::int64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, bytes) != 0 || ::fsync(fd) != 0) throw std::runtime_error("truncate");
  ::close(fd);
}

// The counters beside the door's time: each ratio from the sums of the same iterations.
void Report(benchmark::State& state, const Measured& ours, const Measured& floor, const Measured* sqlite) {
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1e3 * floor.wall / n;
  state.counters["vs_floor"] = ours.wall / floor.wall;
  state.counters["cpu_ms"] = 1e3 * ours.cpu / n;
  if (sqlite != nullptr) {
    state.counters["sqlite_ms"] = 1e3 * sqlite->wall / n;
    state.counters["vs_sqlite"] = ours.wall / sqlite->wall;
  }
}

// A list of n entries on disk with its index files, and what a benchmark needs to put it back
// as it was before each iteration's change.
class ListUnderTest {
 public:
  static inline const std::string kIndexNames[] = {kNamesIndexFileName, kPhoneIndexFileName, kUpdatedIndexFileName,
                                                   kBaudIndexFileName};
  explicit ListUnderTest(std::vector<BbsEntry> entries) : entries_(std::move(entries)), db_(entries_) {
    RebuildIndexes(db_.data());
    data_ = db_.files().ReadWhole(kDataFileName);
    for (std::size_t k = 0; k < 4; ++k) indexes_[k] = db_.files().ReadWhole(kIndexFiles[k].fileName);
  }
  DatabaseOnDisk& db() { return db_; }
  BbsDataFile& data() { return db_.data(); }
  const std::vector<BbsEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  std::string PathOf(const std::string& name) const { return db_.PathOf(name); }

  // BRELK.DAT and the indexes as they were, on the disk (synced, so no write-back of the reset
  // runs into the next measurement), and the door's copy of the list out of date: another
  // node's change is counted, as if it had just changed the list. After an append BRELK.DAT is
  // cut back to its old length; after a kill it is written again whole.
  enum class Change { kNone, kAppended, kRewritten };
  void Reset(Change change) {
    LinuxFileSystem& files = db_.files();
    if (change == Change::kAppended) {
      const std::unique_ptr<OpenFile> file = files.Open(kDataFileName, OpenMode::kReadWrite);
      file->Truncate(static_cast<std::int64_t>(data_.size()));
      file->Sync();
    }
    if (change == Change::kRewritten) files.ReplaceWhole(kDataFileName, data_);
    if (change != Change::kNone)
      files.ReplaceWholeFiles(kIndexNames, [&](std::size_t k) -> std::string_view { return indexes_[k]; });
    db_.data().WithDataLock([&](const DataFileLock& lock) {
      lock.CountChange();
      ClearIndexesStale(files, lock);
    });
  }

 private:
  std::vector<BbsEntry> entries_;
  DatabaseOnDisk db_;
  std::string data_;
  std::array<std::string, 4> indexes_;
};

// Argument: the entries in the list once the entry is added (the add is made to one fewer).
void BM_Add(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListUnderTest list(RealisticEntries(n - 1, 11));
  SqliteList sqlite(list.PathOf("list.sqlite"), list.entries());
  bench::DiskFloor disk(list.db().dir());
  const std::string dataPath = list.PathOf(kDataFileName);
  const std::int64_t size = static_cast<std::int64_t>(list.size() * kEntrySize);
  const std::size_t indexBytes = 2 * n;
  Measured ours, floor, lite;
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.Reset(ListUnderTest::Change::kAppended);
    BbsEntry e = NewEntry(++i);
    std::int16_t recordNumber = 0;
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] {
      // The look before the save, then the save, as the add screen makes them.
      PassedLook look;
      if (CheckNewEntry(list.data(), e, &look) != SaveOutcome::kSaved ||
          SaveNewEntry(list.data(), e, recordNumber, &look) != SaveOutcome::kSaved)
        throw std::runtime_error("not added");
    });
    state.SetIterationTime(Since(t0));
    state.PauseTiming();
    TruncateTo(dataPath, size);
    const EntryBytes candidate = EncodeEntry(e);
    state.ResumeTiming();

    // The floor: one read of the list (the duplicate check's), the record appended and synced,
    // four index files of the new length written and synced.
    floor.Add([&] {
      disk.ReadWhole(kDataFileName);
      disk.AppendSynced(kDataFileName, reinterpret_cast<const char*>(candidate.data()), candidate.size());
      for (const IndexFileKind& kind : kIndexFiles) disk.WriteSynced(std::string(kind.fileName) + ".floor", indexBytes);
    });
    state.PauseTiming();
    TruncateTo(dataPath, size);
    state.ResumeTiming();

    lite.Add([&] {
      if (!sqlite.Add(e)) throw std::runtime_error("sqlite found a duplicate");
    });
    state.PauseTiming();
    sqlite.DeleteLast();
    state.ResumeTiming();
  }
  Report(state, ours, floor, &lite);
}
BENCHMARK(BM_Add)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Argument: the entries in the list before the kill of record 1.
void BM_KillRecord1(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListUnderTest list(RealisticEntries(n, 12));
  bench::DiskFloor disk(list.db().dir());
  const std::int16_t doomed = list.entries()[0].entryId;
  Measured ours, floor;
  for (auto _ : state) {
    state.PauseTiming();
    list.Reset(ListUnderTest::Change::kRewritten);
    disk.ReadWhole(kDataFileName);  // what the floor writes, in memory beforehand
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] {
      if (CheckStoredEntry(list.data(), doomed) != SaveOutcome::kSaved ||
          DeleteEntry(list.data(), doomed, 1) != SaveOutcome::kSaved)
        throw std::runtime_error("not killed");
    });
    state.SetIterationTime(Since(t0));

    // The floor: every record behind the first moves, so the new file is written whole and
    // synced, renamed into place and its directory synced.
    floor.Add([&] {
      disk.WriteSynced("BRELK.FLR", disk.buffer().data() + kEntrySize, (n - 1) * kEntrySize);
      disk.Rename("BRELK.FLR", "BRELK.FLD");
      disk.SyncDirectory();
    });
  }
  Report(state, ours, floor, nullptr);
}
BENCHMARK(BM_KillRecord1)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32767)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The rebuild alone (as the start-up check makes it), beside its floor (one read, four index
// files written and synced) and SQLite building the same four indexes in one transaction.
void BM_Rebuild(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListUnderTest list(RealisticEntries(n, 1));
  SqliteList sqlite(list.PathOf("list.sqlite"), list.entries());
  bench::DiskFloor disk(list.db().dir());
  Measured ours, floor, lite;
  for (auto _ : state) {
    state.PauseTiming();
    list.Reset(ListUnderTest::Change::kNone);
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] { RebuildIndexes(list.data()); });
    state.SetIterationTime(Since(t0));

    floor.Add([&] {
      disk.ReadWhole(kDataFileName);
      for (const IndexFileKind& kind : kIndexFiles) disk.WriteSynced(std::string(kind.fileName) + ".floor", 2 * n);
    });
    state.PauseTiming();
    sqlite.DropListIndexes();
    state.ResumeTiming();
    lite.Add([&] { sqlite.CreateListIndexes(); });
  }
  Report(state, ours, floor, &lite);
}
BENCHMARK(BM_Rebuild)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The same rebuild as the first thing a process does (the start-up check of a new call): no
// memory of an earlier reading to reuse.
void BM_RebuildInAFreshProcess(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ListUnderTest list(RealisticEntries(n, 1));
  bench::DiskFloor disk(list.db().dir());
  CallState callState;
  bench::NoRetry gate;
  Measured ours, floor;
  for (auto _ : state) {
    state.PauseTiming();
    list.Reset(ListUnderTest::Change::kNone);
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] {
      BbsDataFile fresh(list.db().files(), callState, gate);
      RebuildIndexes(fresh);
    });
    state.SetIterationTime(Since(t0));
    floor.Add([&] {
      disk.ReadWhole(kDataFileName);
      for (const IndexFileKind& kind : kIndexFiles) disk.WriteSynced(std::string(kind.fileName) + ".floor", 2 * n);
    });
  }
  Report(state, ours, floor, nullptr);
}
BENCHMARK(BM_RebuildInAFreshProcess)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
