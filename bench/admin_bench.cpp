// brelk-admin against SQLite's command-line shell on the same rows in the same run: the export of
// 32,767 entries in each format (brelk-admin list, which replaces its output file synced, the
// SyncTERM dialing directory beside the plain list file) against sqlite3's .mode csv export with
// its output synced, and an import of 10,000 CSV rows (brelk-admin import, with its checks and
// index rebuild) against sqlite3's .import followed by the four indexes of the list's orders.
// Both sides run as programs, so each pays one process start per iteration; the in-process cost
// of each format is measured too. Every entry has an internet address, as a list loaded from a
// telnet list has.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "admin/list_export.h"
#include "database/bbs_entry.h"
#include "database/internet_address.h"
#include "platform/linux/linux_file_system.h"

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return command;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One scratch directory for the whole run: a door directory of 32,767 entries, its CSV export,
// the first 10,000 rows of it, and an SQLite database loaded from the same export.
struct Workbench {
  fs::path root, door, importDoor, csv32k, csv10k, db, importDb, out;
  Workbench() {
    std::string pattern = (fs::temp_directory_path() / "brelk-admin-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    door = root / "door";
    importDoor = root / "import";
    fs::create_directories(door);
    fs::create_directories(importDoor);
    std::string data;
    data.reserve(32767 * brelk::kEntrySize);
    for (int i = 1; i <= 32767; ++i) {
      brelk::BbsEntry e;
      e.entryId = static_cast<std::int16_t>(i);
      // Names and phones in a scrambled order, so the sorts have work to do.
      const int k = static_cast<int>((static_cast<long>(i) * 7919) % 32768);
      e.bbsName = "Board " + std::to_string(k) + " of the list";
      e.location = "Springfield, OR";
      e.sysop = "Sysop " + std::to_string(i);
      e.software = "Synchronet 3.19";
      e.node1Phone = "+1-555-" + std::to_string(100000 + k);
      e.node2Phone = i % 3 == 0 ? "+1-556-" + std::to_string(100000 + k) : "";
      e.netAddress = "1:" + std::to_string(i % 400) + "/" + std::to_string(i);
      e.maxBaud = i % 2 ? 33600 : 28800;
      e.hdMegs = static_cast<std::int16_t>(i % 5000);
      e.comment1 = "A board, \"quoted\" & <marked>, with comments";
      e.flags = static_cast<std::int16_t>(i % 256);
      e.enteredBy = "Mary Ann";
      e.updated = 35000 + i % 1000;
      // Telnet on 23 or 2323, an SSH port on every third, and a last check on most.
      brelk::InternetAddress a;
      a.host = "board" + std::to_string(k) + ".example.org";
      a.telnetPort = i % 2 ? 23 : 2323;
      a.sshPort = i % 3 == 0 ? 22 : 0;
      a.lastChecked = i % 5 ? 46000 + i % 100 : 0;
      a.lastAnswered = i % 5 > 1 ? a.lastChecked : 0;
      a.lastOutcome = a.lastChecked == 0 ? brelk::CheckOutcome::kNone
                      : a.lastAnswered ? brelk::CheckOutcome::kAnswered
                                       : brelk::CheckOutcome::kTimedOut;
      if (!brelk::SetInternetAddress(e, a)) throw std::runtime_error("address");
      const brelk::EntryBytes rec = brelk::EncodeEntry(e);
      data.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    Write(door / "BRELK.DAT", data);
    Write(door / "QOVCFG.DAT", std::string(540, '\0'));
    Write(door / "QOVNODE.DAT", std::string(158, '\0'));
    Write(importDoor / "QOVCFG.DAT", std::string(540, '\0'));
    Write(importDoor / "QOVNODE.DAT", std::string(158, '\0'));
    csv32k = root / "all.csv";
    csv10k = root / "rows.csv";
    db = root / "list.db";
    importDb = root / "import.db";
    out = root / "out";
    Run(Admin() + " --dir " + door.string() + " list --format csv --output " + csv32k.string());
    std::ifstream in(csv32k);
    std::ofstream rows(csv10k, std::ios::binary);
    std::string line;
    for (int n = 0; n <= 10000 && std::getline(in, line); ++n) rows << line << '\n';
    rows.close();
    Run("sqlite3 " + db.string() + " '.import --csv " + csv32k.string() + " boards'");
  }
  ~Workbench() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  static std::string Admin() { return BRELK_ADMIN_PATH; }
};

Workbench& Bench() {
  static Workbench bench;
  return bench;
}

const char* const kFormats[] = {"text", "ansi", "csv", "json", "html", "syncterm"};

void BM_BrelkAdminList(benchmark::State& state) {
  Workbench& b = Bench();
  const std::string command = Workbench::Admin() + " --dir " + b.door.string() + " list --format " +
                              kFormats[state.range(0)] + " --output " + b.out.string();
  for (auto _ : state) Run(command);
  state.SetLabel(kFormats[state.range(0)]);
}
BENCHMARK(BM_BrelkAdminList)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3CsvExport(benchmark::State& state) {
  Workbench& b = Bench();
  // coreutils' sync with a file name syncs that file.
  const std::string command = "sqlite3 " + b.db.string() + " '.headers on' '.mode csv' '.output " + b.out.string() +
                              "' 'SELECT * FROM boards ORDER BY bbs_name' && sync " + b.out.string();
  for (auto _ : state) Run(command);
}
BENCHMARK(BM_Sqlite3CsvExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrelkAdminImport10k(benchmark::State& state) {
  Workbench& b = Bench();
  const std::string command = Workbench::Admin() + " --dir " + b.importDoor.string() + " import " + b.csv10k.string() +
                              " >/dev/null";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* name : {"BRELK.DAT", "NAMES.NDX", "PHONE.NDX", "UPDAT.NDX", "MBAUD.NDX"})
      fs::remove(b.importDoor / name);
    state.ResumeTiming();
    Run(command);
  }
}
BENCHMARK(BM_BrelkAdminImport10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3CsvImport10k(benchmark::State& state) {
  Workbench& b = Bench();
  const std::string command = "sqlite3 " + b.importDb.string() + " '.import --csv " + b.csv10k.string() +
                              " boards' 'BEGIN' 'CREATE INDEX names ON boards(bbs_name)'"
                              " 'CREATE INDEX phone ON boards(node1_phone)' 'CREATE INDEX updat ON boards(updated DESC)'"
                              " 'CREATE INDEX mbaud ON boards(max_baud DESC)' 'COMMIT'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(b.importDb);
    state.ResumeTiming();
    Run(command);
  }
}
BENCHMARK(BM_Sqlite3CsvImport10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// In process: one read of BRELK.DAT, the order, and the conversion.
void BM_ListBytesInProcess(benchmark::State& state) {
  Workbench& b = Bench();
  brelk::LinuxFileSystem files(b.door.string());
  brelk::admin::ListRequest request;
  request.format = static_cast<brelk::admin::ListFormat>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(brelk::admin::ListBytes(brelk::admin::ReadWholeRecords(files), request));
  state.SetLabel(kFormats[state.range(0)]);
}
BENCHMARK(BM_ListBytesInProcess)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
