// Fuzzes the index reader, the rebuild and the start-up check over garbage: an index file and a
// data file cut from the input. Every record number a reader is handed must name a record that
// exists, once; a rebuild that starts from whatever NAMES.NDX and PHONE.NDX hold (it takes their
// order as a hint) must write exactly what a build with no hint writes; and the start-up check
// must leave four permutations of 1..n.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/data_file.h"
#include "database/index_files.h"
#include "platform/fake/memory_file_system.h"

namespace {
class NoRetry : public brelk::LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) % (size - 1);
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  brelk::MemoryFileSystem files;
  files.files[brelk::kNamesIndexFileName] = input.substr(0, split);
  files.files[brelk::kPhoneIndexFileName] = std::string(input.rbegin() + static_cast<std::ptrdiff_t>(input.size() - split), input.rend());
  // The data file is repeated so short inputs still make several records.
  std::string dataFile = input.substr(split);
  while (!dataFile.empty() && dataFile.size() < 4 * brelk::kEntrySize) dataFile += dataFile;
  files.files[brelk::kDataFileName] = dataFile;

  brelk::CallState state;
  NoRetry gate;
  brelk::BbsDataFile bbs(files, state, gate);
  const std::int16_t count = bbs.CountEntries();
  const std::vector<std::int16_t> order = brelk::LoadIndex(files, brelk::kNamesIndexFileName, count);
  std::vector<bool> seen(static_cast<std::size_t>(count) + 1, false);
  for (std::int16_t r : order) {
    if (r < 1 || r > count || seen[static_cast<std::size_t>(r)]) __builtin_trap();
    seen[static_cast<std::size_t>(r)] = true;
    (void)bbs.GetBBS(r);
  }

  const std::string before = files.files[brelk::kNamesIndexFileName];
  const std::string& stored = files.files[brelk::kDataFileName];
  const std::array<std::string, 4> unhinted = brelk::IndexFileContents(
      brelk::codec::Bytes(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size() / brelk::kEntrySize * brelk::kEntrySize));
  (void)brelk::RebuildIndexes(bbs);
  for (std::size_t k = 0; k < unhinted.size(); ++k)
    if (files.files[brelk::kIndexFiles[k].fileName] != unhinted[k]) __builtin_trap();
  files.files[brelk::kNamesIndexFileName] = before;

  const int replacedBefore = files.counts["replace"];
  brelk::CheckIndex(bbs);
  if (files.files[brelk::kNamesIndexFileName].size() / 2 != static_cast<std::size_t>(count)) __builtin_trap();
  if (files.counts["replace"] > replacedBefore) {
    for (const brelk::IndexFileKind& kind : brelk::kIndexFiles) {
      const std::vector<std::int16_t> rebuilt = brelk::LoadIndex(files, kind.fileName, count);
      if (rebuilt.size() != static_cast<std::size_t>(count) || files.files[kind.fileName].size() != 2 * rebuilt.size())
        __builtin_trap();
    }
  }
  return 0;
}
