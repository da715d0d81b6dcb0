// What callers wait on in the BBS list database: the index rebuild after every change, the next
// entry id, the entry count and a full scan, on real files at 1,000 to 32,767 entries, and the
// rebuild for the record order that is worst for the halving-gap Shell sort.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/data_file.h"
#include "database/index_files.h"
#include "database/index_sort.h"
#include "platform/linux/linux_file_system.h"

namespace brelk {
namespace {

class NoRetry : public LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

// Entries as a real list holds them: names in mixed case, some shared by several entries, phone
// numbers in the forms callers type, a second node on some, speeds from 300 to 33600, and a
// mix of feature flags.
std::vector<BbsEntry> RealisticEntries(std::size_t n, std::uint32_t seed) {
  static const char* const kFirst[] = {"Night", "Dark", "Silver", "the", "Lost", "Crystal", "Midnight", "Iron",
                                       "PC", "Dragon's", "Phantom", "Electric", "blue", "Northern", "Cyber"};
  static const char* const kSecond[] = {"Owl", "Realm", "Dungeon", "Castle", "Connection", "Exchange", "Lair",
                                        "Outpost", "Board", "Link", "Nexus", "Tower", "Cafe", "Station"};
  static const char* const kSoftware[] = {"PCBoard 15.2", "Wildcat! 4", "RemoteAccess 2", "Maximus 3", "WWIV 4.24",
                                          "Renegade", "Spitfire 3.5", "TBBS 2.3"};
  static const std::int32_t kSpeeds[] = {300, 1200, 2400, 9600, 14400, 16800, 19200, 21600, 28800, 33600};
  std::mt19937 random(seed);
  auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  std::vector<BbsEntry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    BbsEntry& e = entries[i];
    e.entryId = static_cast<std::int16_t>(i + 1);
    e.enteredBy = "Caller " + std::to_string(random() % 400);
    e.updated = 34000 + static_cast<std::int32_t>(random() % 2500);
    e.bbsName = std::string(kFirst[pick(15)]) + " " + kSecond[pick(14)];
    if (random() % 4 != 0) e.bbsName += " " + std::to_string(random() % 90);  // a quarter are shared names
    e.location = "Springfield, ST";
    e.sysop = "Sysop " + std::to_string(random() % 5000);
    e.software = kSoftware[pick(8)];
    const auto area = static_cast<unsigned>(200 + random() % 700), exchange = static_cast<unsigned>(200 + random() % 800),
               line = static_cast<unsigned>(random() % 10000);
    char phone[48];
    if (random() % 2)
      std::snprintf(phone, sizeof phone, "(%03u) %03u-%04u", area, exchange, line);
    else
      std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", area, exchange, line);
    e.node1Phone = phone;
    if (random() % 10 < 3) {
      std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", area, exchange, (line + 1) % 10000);
      e.node2Phone = phone;
    }
    e.netAddress = random() % 2 ? "1:" + std::to_string(100 + random() % 300) + "/" + std::to_string(random() % 999) : "";
    e.hdMegs = static_cast<std::int16_t>(random() % 9000);
    e.cdRoms = static_cast<std::int16_t>(random() % 14);
    e.maxBaud = kSpeeds[pick(10)];
    e.comment1 = "Files, doors and message networks";
    e.flags = static_cast<std::int16_t>(random() % 256);
  }
  return entries;
}

// The smaller half of the names on odd record numbers and the larger half on even ones: with
// halving gaps from a power of two the two halves never meet before the last pass, which then
// makes about n*n/8 exchanges. With sharedNames each name is held by two entries, so the order
// of ties has to come out of the Shell sort's passes rather than from the names alone.
std::vector<BbsEntry> WorstOrderForHalvingGaps(std::size_t n, bool sharedNames) {
  std::vector<BbsEntry> entries = RealisticEntries(n, 7);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t place = i % 2 == 0 ? i / 2 : n / 2 + i / 2;
    char name[32];
    std::snprintf(name, sizeof name, "BBS %06zu", sharedNames ? place / 2 : place);
    entries[i].bbsName = name;
  }
  return entries;
}

class DatabaseOnDisk {
 public:
  explicit DatabaseOnDisk(const std::vector<BbsEntry>& entries) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brelk-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    files_ = std::make_unique<LinuxFileSystem>(dir_);
    data_ = std::make_unique<BbsDataFile>(*files_, state_, gate_);
    std::string bytes;
    bytes.reserve(entries.size() * kEntrySize);
    for (const BbsEntry& e : entries) {
      const EntryBytes record = EncodeEntry(e);
      bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    files_->ReplaceWhole(kDataFileName, bytes);
  }
  ~DatabaseOnDisk() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  BbsDataFile& data() { return *data_; }

 private:
  std::string dir_;
  std::unique_ptr<LinuxFileSystem> files_;
  CallState state_;
  NoRetry gate_;
  std::unique_ptr<BbsDataFile> data_;
};

void BM_RebuildIndexes(benchmark::State& state) {
  DatabaseOnDisk db(RealisticEntries(static_cast<std::size_t>(state.range(0)), 1));
  for (auto _ : state) RebuildIndexes(db.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildIndexes)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// Second argument 1: every name shared by two entries.
void BM_RebuildIndexesWorstOrder(benchmark::State& state) {
  DatabaseOnDisk db(WorstOrderForHalvingGaps(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
  for (auto _ : state) RebuildIndexes(db.data());
}
BENCHMARK(BM_RebuildIndexesWorstOrder)->Args({16384, 0})->Args({16384, 1})->Unit(benchmark::kMillisecond);

// The rebuild's work without the files: four key lists ranked and ordered, from the bytes.
void BM_IndexContentsInMemory(benchmark::State& state) {
  std::string bytes;
  for (const BbsEntry& e : RealisticEntries(static_cast<std::size_t>(state.range(0)), 1)) {
    const EntryBytes record = EncodeEntry(e);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const codec::Bytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(IndexFileContents(view));
}
BENCHMARK(BM_IndexContentsInMemory)->Arg(32767)->Unit(benchmark::kMillisecond);

// For comparison only: the literal Shell sort of the name keys in the worst order, the cost the
// rank sort avoids (about n*n/8 exchanges).
void BM_LiteralShellSortWorstOrder(benchmark::State& state) {
  const std::vector<BbsEntry> entries = WorstOrderForHalvingGaps(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) {
    std::vector<std::string> keys;
    std::vector<std::int16_t> recs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      keys.push_back(NameKey(entries[i]));
      recs.push_back(static_cast<std::int16_t>(i + 1));
    }
    SortKeys(keys, recs, true);
    benchmark::DoNotOptimize(recs.data());
  }
}
BENCHMARK(BM_LiteralShellSortWorstOrder)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_NextEntryId(benchmark::State& state) {
  std::vector<BbsEntry> entries = RealisticEntries(static_cast<std::size_t>(state.range(0)), 2);
  // A full list holds every id up to 32767; one entry re-added after a kill shares id 1, which
  // leaves one id free and sends NextEntryId down its slowest path, the search for a free id.
  if (entries.size() == static_cast<std::size_t>(kMaxEntries)) entries[entries.size() / 2].entryId = 1;
  DatabaseOnDisk db(entries);
  for (auto _ : state) benchmark::DoNotOptimize(db.data().NextEntryId());
}
BENCHMARK(BM_NextEntryId)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMicrosecond);

void BM_CountEntries(benchmark::State& state) {
  DatabaseOnDisk db(RealisticEntries(static_cast<std::size_t>(state.range(0)), 3));
  for (auto _ : state) benchmark::DoNotOptimize(db.data().CountEntries());
}
BENCHMARK(BM_CountEntries)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMicrosecond);

// A scan as the lookup, search and list files make it: every record decoded in order.
void BM_FullScan(benchmark::State& state) {
  DatabaseOnDisk db(RealisticEntries(static_cast<std::size_t>(state.range(0)), 4));
  for (auto _ : state) {
    std::int64_t nameBytes = 0;
    db.data().ForEachRecord([&](std::int32_t, codec::Bytes rec) {
      nameBytes += static_cast<std::int64_t>(DecodeEntry(rec).bbsName.size());
    });
    benchmark::DoNotOptimize(nameBytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullScan)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same scan one GetBBS per record, each opening and closing the file as the data-file
// operations do: what a reader costs if it does not use ForEachRecord.
void BM_FullScanByGetBbs(benchmark::State& state) {
  DatabaseOnDisk db(RealisticEntries(static_cast<std::size_t>(state.range(0)), 4));
  for (auto _ : state) {
    const std::int16_t n = db.data().CountEntries();
    for (std::int32_t r = 1; r <= n; ++r) {
      const BbsEntry e = db.data().GetBBS(r);
      benchmark::DoNotOptimize(e.bbsName.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullScanByGetBbs)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
