// What a caller waits on after answering "Y": an add at 32,766 entries and a kill of record 1 at
// 32,767 (the look under the lock before "Updating Index Files" is shown, then the lock again,
// duplicate check, write, index rebuild), each measured in the same iterations as
// its floor in this file format and, for the add and the rebuild, SQLite doing the same work
// with its indexes kept (Debian's libsqlite3, default durability: rollback journal, full sync).
// Reported time is this door's; the floors, SQLite and the ratios are counters beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_support.h"
#include "database/index_files.h"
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

void TruncateTo(const std::string& path, std::int64_t bytes) {
  if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("truncate");
}

// Copies a file whole into another, flushed: what every kill in this format must at least do.
void CopyFlushed(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) throw std::runtime_error("open");
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) break;
    if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) throw std::runtime_error("write");
  }
  ::fsync(out);
  ::close(in);
  ::close(out);
}

void Report(benchmark::State& state, const Measured& ours, const Measured& floor, const Measured* sqlite) {
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1e3 * floor.wall / n;
  state.counters["vs_floor"] = ours.wall / floor.wall;
  state.counters["cpu_vs_floor"] = ours.cpu / floor.cpu;
  if (sqlite != nullptr) {
    state.counters["sqlite_ms"] = 1e3 * sqlite->wall / n;
    state.counters["vs_sqlite"] = ours.wall / sqlite->wall;
    state.counters["cpu_vs_sqlite"] = ours.cpu / sqlite->cpu;
  }
}

void BM_AddAt32766(benchmark::State& state) {
  const std::vector<BbsEntry> entries = RealisticEntries(32766, 11);
  DatabaseOnDisk db(entries);
  RebuildIndexes(db.data());
  SqliteList sqlite(db.PathOf("list.sqlite"), entries);
  const std::string dataPath = db.PathOf(kDataFileName);
  const std::int64_t size = static_cast<std::int64_t>(entries.size() * kEntrySize);
  Measured ours, floor, lite;
  long i = 0;
  for (auto _ : state) {
    BbsEntry e = NewEntry(++i);
    std::int16_t recordNumber = 0;
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] {
      // The look before the save, then the save, as the add screen makes them.
      if (CheckNewEntry(db.data(), e) != SaveOutcome::kSaved || SaveNewEntry(db.data(), e, recordNumber) != SaveOutcome::kSaved)
        throw std::runtime_error("not added");
    });
    state.SetIterationTime(Since(t0));
    state.PauseTiming();
    TruncateTo(dataPath, size);
    state.ResumeTiming();

    // The floor: one read for the duplicate check, the append with its flush, one rebuild.
    floor.Add([&] {
      const EntryBytes candidate = EncodeEntry(e);
      bool duplicate = false;
      db.data().ForEachRecord([&](std::int32_t, codec::Bytes rec) { duplicate = duplicate || IsDuplicatePhone(rec, candidate); });
      const std::unique_ptr<OpenFile> file = db.files().Open(kDataFileName, OpenMode::kReadWrite);
      file->WriteAt(size, candidate);
      file->Sync();
      RebuildIndexes(db.data());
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
BENCHMARK(BM_AddAt32766)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_KillRecord1At32767(benchmark::State& state) {
  const std::vector<BbsEntry> entries = RealisticEntries(32767, 12);
  DatabaseOnDisk db(entries);
  RebuildIndexes(db.data());
  const std::string dataPath = db.PathOf(kDataFileName);
  const std::string original = db.files().ReadWhole(kDataFileName);
  Measured ours, floor;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] {
      if (CheckStoredEntry(db.data(), entries[0].entryId) != SaveOutcome::kSaved ||
          DeleteEntry(db.data(), entries[0].entryId, 1) != SaveOutcome::kSaved)
        throw std::runtime_error("not killed");
    });
    state.SetIterationTime(Since(t0));
    state.PauseTiming();
    db.files().ReplaceWhole(kDataFileName, original);
    state.ResumeTiming();

    // The floor: every record behind the first moves, so the whole file is copied and flushed,
    // then the indexes are rebuilt once.
    floor.Add([&] {
      CopyFlushed(dataPath, db.PathOf("BRELK.CPY"));
      RebuildIndexes(db.data());
    });
    state.PauseTiming();
    ::unlink(db.PathOf("BRELK.CPY").c_str());
    state.ResumeTiming();
  }
  Report(state, ours, floor, nullptr);
}
BENCHMARK(BM_KillRecord1At32767)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The rebuild every add, edit and kill runs, beside SQLite building the same four indexes
// (one transaction, committed) on the same entries.
void BM_RebuildBesideSqlite(benchmark::State& state) {
  const std::vector<BbsEntry> entries = RealisticEntries(static_cast<std::size_t>(state.range(0)), 1);
  DatabaseOnDisk db(entries);
  SqliteList sqlite(db.PathOf("list.sqlite"), entries);
  Measured ours, lite;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ours.Add([&] { RebuildIndexes(db.data()); });
    state.SetIterationTime(Since(t0));
    state.PauseTiming();
    sqlite.DropListIndexes();
    state.ResumeTiming();
    lite.Add([&] { sqlite.CreateListIndexes(); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sqlite_ms"] = 1e3 * lite.wall / n;
  state.counters["vs_sqlite"] = ours.wall / lite.wall;
  state.counters["cpu_vs_sqlite"] = ours.cpu / lite.cpu;
}
BENCHMARK(BM_RebuildBesideSqlite)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
