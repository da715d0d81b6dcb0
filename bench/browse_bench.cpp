// What a caller waits on when browsing a full list, beside SQLite doing the same work in the same
// run: the text search's one pass over BRELK.DAT (a key of ASCII, and one starting with an
// accented letter) against a LIKE search over the ten text columns (the same matches counted),
// and each list file written in name order against a name-ordered export of the same columns to
// a file, synced as the list is. 32,767 entries on disk, in the directory $TMPDIR names. Then the
// end of a call, both list files as the call exit writes them, at 1,000 to 32,767 entries beside
// its floor: one read of BRELK.DAT and the two files' bytes written and synced (disk_floor.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_database.h"
#include "browse/list_file.h"
#include "browse/list_file_writer.h"
#include "disk_floor.h"
#include "platform/fake/fake_platform.h"
#include "browse/text_search.h"
#include "database/data_file.h"
#include "database/index_files.h"

namespace brelk {
namespace {

constexpr std::size_t kEntries = 32767;
// Found in names, sysop names and comments of about one entry in fourteen.
constexpr const char* kSearchText = "castle";

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// BRELK.DAT with its index files, and the same entries in an SQLite table with an index on the
// name, both in one scratch directory for the whole run.
class Lists {
 public:
  static Lists& Get() {
    static Lists lists;
    return lists;
  }
  ~Lists() { sqlite3_close(db_); }
  BbsDataFile& data() { return disk_.data(); }
  sqlite3* db() { return db_; }
  std::string PathOf(const std::string& name) const { return disk_.PathOf(name); }

 private:
  Lists() : Lists(bench::RealisticEntries(kEntries, 1, {.everyField = true})) {}
  explicit Lists(const std::vector<BbsEntry>& entries) : disk_(entries) {
    RebuildIndexes(disk_.data());

    Check(sqlite3_open(disk_.PathOf("bbs.sqlite").c_str(), &db_), db_, "open");
    Check(sqlite3_exec(db_,
                       "CREATE TABLE bbs(rec INTEGER PRIMARY KEY, name TEXT, location TEXT, sysop TEXT, "
                       "software TEXT, phone1 TEXT, phone2 TEXT, netaddr TEXT, comment1 TEXT, comment2 TEXT, "
                       "comment3 TEXT, maxbaud INTEGER, flags INTEGER);"
                       "CREATE INDEX bbs_name ON bbs(name); BEGIN;",
                       nullptr, nullptr, nullptr),
          db_, "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db_, "INSERT INTO bbs VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db_,
          "prepare insert");
    int rec = 0;
    for (const BbsEntry& stored : entries) {
      const BbsEntry e = DecodeEntry(EncodeEntry(stored));
      sqlite3_bind_int(insert, 1, ++rec);
      int column = 2;
      for (const std::string* text : {&e.bbsName, &e.location, &e.sysop, &e.software, &e.node1Phone, &e.node2Phone,
                                      &e.netAddress, &e.comment1, &e.comment2, &e.comment3}) {
        const std::string visible = VisibleText(*text);
        sqlite3_bind_text(insert, column++, visible.c_str(), static_cast<int>(visible.size()), SQLITE_TRANSIENT);
      }
      sqlite3_bind_int(insert, 12, e.maxBaud);
      sqlite3_bind_int(insert, 13, e.flags);
      Check(sqlite3_step(insert), db_, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr), db_, "commit");
  }

  bench::DatabaseOnDisk disk_;  // removed, with the SQLite file in it, after db_ is closed
  sqlite3* db_ = nullptr;
};

void BM_TextSearch(benchmark::State& state, const char* key) {
  Lists& lists = Lists::Get();
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = FindMatches(lists.data(), key).size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK_CAPTURE(BM_TextSearch, ascii, kSearchText)->Unit(benchmark::kMillisecond);
// A key starting with an accented capital (U-umlaut, CP437 154), as a UTF-8 caller types one: the
// scan looks for its first byte in both cases, as for a letter a to z.
BENCHMARK_CAPTURE(BM_TextSearch, accented, "\x9a" "ber")->Unit(benchmark::kMillisecond);

void BM_SqliteLikeSearch(benchmark::State& state) {
  Lists& lists = Lists::Get();
  sqlite3* db = lists.db();
  sqlite3_stmt* query = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM bbs WHERE name LIKE ?1 OR location LIKE ?1 OR sysop LIKE ?1 OR "
                           "software LIKE ?1 OR phone1 LIKE ?1 OR phone2 LIKE ?1 OR netaddr LIKE ?1 OR "
                           "comment1 LIKE ?1 OR comment2 LIKE ?1 OR comment3 LIKE ?1",
                           -1, &query, nullptr),
        db, "prepare search");
  const std::string pattern = std::string("%") + kSearchText + "%";
  sqlite3_bind_text(query, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  std::int64_t matches = 0;
  for (auto _ : state) {
    Check(sqlite3_step(query), db, "search");
    matches = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  if (static_cast<std::size_t>(matches) != FindMatches(lists.data(), kSearchText).size())
    state.SkipWithError("SQLite counted other matches than the door's search");
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_SqliteLikeSearch)->Unit(benchmark::kMillisecond);

// The list file as the call exit writes it: name order, the whole file under a temporary name,
// synced and renamed into place.
void BM_ListFile(benchmark::State& state) {
  Lists& lists = Lists::Get();
  const auto kind = static_cast<ListKind>(state.range(0));
  const std::string name = kind == ListKind::kAnsi ? "BBSLIST.ANS" : "BBSLIST.TXT";
  for (auto _ : state) WriteListFile(lists.data(), name, kind, 1, "@PAUSE@");
  state.SetLabel(kind == ListKind::kAnsi ? "ansi" : "plain");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(lists.PathOf(name)));
}
BENCHMARK(BM_ListFile)->Arg(static_cast<int>(ListKind::kPlain))->Arg(static_cast<int>(ListKind::kAnsi))
    ->Unit(benchmark::kMillisecond);

// The list's bytes alone, without the file: how much of the above is the disk.
void BM_ListFileBytes(benchmark::State& state) {
  Lists& lists = Lists::Get();
  for (auto _ : state) benchmark::DoNotOptimize(ListFileBytes(lists.data(), ListKind::kPlain, 1, "@PAUSE@"));
}
BENCHMARK(BM_ListFileBytes)->Unit(benchmark::kMillisecond);

// SQLite's export of the same columns in name order to a file, written with stdio, synced and
// closed, as durable as the door's list.
void SqliteExportTo(sqlite3* db, sqlite3_stmt* query, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("fopen");
  while (sqlite3_step(query) == SQLITE_ROW) {
    const std::string flags = FlagLetters(static_cast<std::int16_t>(sqlite3_column_int(query, 3)));
    std::fprintf(out, "%-30.30s  %-20.20s  %5.5d  %s\r\n", reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                 reinterpret_cast<const char*>(sqlite3_column_text(query, 1)), sqlite3_column_int(query, 2),
                 flags.c_str());
  }
  Check(sqlite3_reset(query), db, "export");
  if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0) throw std::runtime_error("sync " + path);
  std::fclose(out);
}

void BM_SqliteExport(benchmark::State& state) {
  Lists& lists = Lists::Get();
  sqlite3* db = lists.db();
  sqlite3_stmt* query = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT name, phone1, maxbaud, flags FROM bbs ORDER BY name", -1, &query, nullptr), db,
        "prepare export");
  const std::string path = lists.PathOf("export.txt");
  for (auto _ : state) SqliteExportTo(db, query, path);
  sqlite3_finalize(query);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SqliteExport)->Unit(benchmark::kMillisecond);

class NoClear : public ScreenClearer {
 public:
  void ClearScreenWithHeader(bool) override {}
};

// The call exit's list files (WriteListFilesAtCallExit: the ANSI list and the plain list, name
// order) on a list of n entries on disk, beside the floor of one read of BRELK.DAT and the two
// files' bytes written and synced. Every iteration starts with the door's copy of the list out of
// date (another node's change counted), so the call exit reads BRELK.DAT once, as a call whose
// list changed since it last looked does.
void BM_CallExitLists(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto n = static_cast<std::size_t>(state.range(0));
  bench::DatabaseOnDisk disk(bench::RealisticEntries(n, 1, {.everyField = true}));
  RebuildIndexes(disk.data());
  FakePlatform fake;
  Platform platform = fake.platform();
  Terminal terminal{platform};
  CallState callState;
  KeyReader keys{terminal, callState.caller};
  NoClear clearer;
  ProgramSettings settings;
  settings.ansiListFile = "BBSLIST.ANS";
  settings.ansiListFile.resize(50, ' ');
  settings.asciiListFile = "BBSLIST.TXT";
  settings.asciiListFile.resize(50, ' ');
  settings.listSortOrder = 1;
  settings.listPauseCode = "@PAUSE@";
  ScreenContext ctx{terminal, keys, clearer, disk.data(), settings, callState};
  bench::DiskFloor floorDisk(disk.dir());
  double ours = 0, floor = 0;
  std::size_t ansiBytes = 0, plainBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    disk.data().WithDataLock([](const DataFileLock& lock) { lock.CountChange(); });
    state.ResumeTiming();
    Clock::time_point t0 = Clock::now();
    if (!WriteListFilesAtCallExit(ctx).empty()) throw std::runtime_error("a list was not written");
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    ours += took;
    state.SetIterationTime(took);
    state.PauseTiming();
    ansiBytes = std::filesystem::file_size(disk.PathOf("BBSLIST.ANS"));
    plainBytes = std::filesystem::file_size(disk.PathOf("BBSLIST.TXT"));
    state.ResumeTiming();
    t0 = Clock::now();
    floorDisk.ReadWhole(kDataFileName);
    floorDisk.WriteSynced("FLOOR.ANS", ansiBytes);
    floorDisk.WriteSynced("FLOOR.TXT", plainBytes);
    floor += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["floor_ms"] = 1e3 * floor / static_cast<double>(state.iterations());
  state.counters["vs_floor"] = ours / floor;
}
BENCHMARK(BM_CallExitLists)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32767)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
