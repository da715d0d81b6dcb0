// What callers wait on in the BBS list database: the index rebuild after every change, the next
// entry id, the entry count and a full scan, on real files at 1,000 to 32,767 entries, and the
// rebuild for the record order that is worst for the halving-gap Shell sort. Each rebuild reads
// BRELK.DAT (the door's copy of the list is made out of date before it), and finds the index
// files it replaces in the order they hold, as after a change that moved no key.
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
#include "bench_database.h"

namespace brelk {
namespace {

using bench::DatabaseOnDisk;
using bench::RealisticEntries;
using bench::WorstOrderForHalvingGaps;

// Another node's change counted, so the next locked operation reads BRELK.DAT again, as the
// rebuild after a change on another node (or the first in a call) does.
void ForgetTheList(DatabaseOnDisk& db) {
  db.data().WithDataLock([](const DataFileLock& lock) { lock.CountChange(); });
}

void BM_RebuildIndexes(benchmark::State& state) {
  DatabaseOnDisk db(RealisticEntries(static_cast<std::size_t>(state.range(0)), 1));
  for (auto _ : state) {
    state.PauseTiming();
    ForgetTheList(db);
    state.ResumeTiming();
    RebuildIndexes(db.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildIndexes)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// Second argument 1: every name shared by two entries.
void BM_RebuildIndexesWorstOrder(benchmark::State& state) {
  DatabaseOnDisk db(WorstOrderForHalvingGaps(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
  for (auto _ : state) {
    state.PauseTiming();
    ForgetTheList(db);
    state.ResumeTiming();
    RebuildIndexes(db.data());
  }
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

// Each of the four builds alone (0 NAMES, 1 PHONE, 2 UPDAT, 3 MBAUD), without the hint the
// rebuild takes from the index file on disk: what one build thread costs at most.
void BM_IndexFileInMemory(benchmark::State& state) {
  std::string bytes;
  for (const BbsEntry& e : RealisticEntries(32767, 1)) {
    const EntryBytes record = EncodeEntry(e);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const codec::Bytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto which = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(IndexFileContent(view, which));
  state.SetLabel(kIndexFiles[which].fileName);
}
BENCHMARK(BM_IndexFileInMemory)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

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
