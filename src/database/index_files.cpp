// Index rebuild, start-up check and index reading. The rebuild reads BRELK.DAT once, collecting
// all four keys per record, turns each key list into ranks and orders the record numbers with
// the Shell sort's exact result (SortByRank), then replaces each index file whole.
#include "database/index_files.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "database/index_sort.h"
#include "database/reindex_marker.h"

namespace brelk {

namespace {

// Ranks 0, 1, 2 ... in key order, equal keys sharing a rank, so the index sort sees the same
// comparisons it would see on the keys themselves. Each item carries its record's position.
template <class Item, class Less, class Equal>
std::vector<std::uint32_t> DenseRanks(std::vector<Item>& items, Less less, Equal equal) {
  std::sort(items.begin(), items.end(), less);
  std::vector<std::uint32_t> ranks(items.size());
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && !equal(items[k - 1], items[k])) ++rank;
    ranks[items[k].position] = rank;
  }
  return ranks;
}

std::uint64_t BigEndian64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A fixed-width text key: its first 16 bytes as two big-endian numbers (so most comparisons
// are two integer compares), the rest compared as unsigned bytes when those are equal.
struct TextItem {
  std::uint64_t head0, head1;
  const std::uint8_t* tail;
  std::uint32_t position;
};

std::vector<std::uint32_t> TextRanks(const std::vector<std::uint8_t>& keys, std::size_t width) {
  static_assert(entry::kNode1PhoneWidth >= 16 && entry::kBbsNameWidth >= 16);
  const std::size_t n = keys.size() / width;
  const std::size_t tailWidth = width - 16;
  std::vector<TextItem> items(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* key = keys.data() + i * width;
    items[i] = {BigEndian64(key), BigEndian64(key + 8), key + 16, static_cast<std::uint32_t>(i)};
  }
  return DenseRanks(
      items,
      [tailWidth](const TextItem& a, const TextItem& b) {
        if (a.head0 != b.head0) return a.head0 < b.head0;
        if (a.head1 != b.head1) return a.head1 < b.head1;
        return std::memcmp(a.tail, b.tail, tailWidth) < 0;
      },
      [tailWidth](const TextItem& a, const TextItem& b) {
        return a.head0 == b.head0 && a.head1 == b.head1 && std::memcmp(a.tail, b.tail, tailWidth) == 0;
      });
}

// The number keys (biased day numbers, speed keys) ranked by a least-significant-digit radix
// sort, 11 bits a pass, in place of a comparison sort; a digit every key shares costs one
// counting pass and no move, so the 40-bit speed keys, whose high bytes are all "0", take
// few passes.
std::vector<std::uint32_t> UnsignedRanks(const std::vector<std::uint64_t>& keys) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> order(n), scratch(n);
  std::iota(order.begin(), order.end(), 0u);
  std::uint64_t any = 0;
  for (std::uint64_t k : keys) any |= k;
  constexpr int kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::vector<std::size_t> count(kBuckets);
  for (int shift = 0; shift < 64 && (any >> shift) != 0; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (std::size_t i = 0; i < n; ++i) ++count[(keys[order[i]] >> shift) & (kBuckets - 1)];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) scratch[count[(keys[order[i]] >> shift) & (kBuckets - 1)]++] = order[i];
    order.swap(scratch);
  }
  std::vector<std::uint32_t> ranks(n);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && keys[order[k - 1]] != keys[order[k]]) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
}

// The five-character speed key as a number with the same order: its bytes big-endian (40 bits,
// so it fits the int64 the ranking compares).
std::uint64_t BaudKeyNumber(std::int32_t maxBaud) {
  std::uint64_t value = 0;
  for (char c : BaudKey(maxBaud)) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

std::string IndexBytes(std::vector<std::uint32_t> ranks, bool ascending) {
  const std::size_t n = ranks.size();
  std::vector<std::int16_t> recs(n);
  const bool allDistinct = n > 0 && *std::max_element(ranks.begin(), ranks.end()) == n - 1;
  if (allDistinct) {
    // Without equal keys every correct sort gives the one order the ranks already state.
    for (std::size_t i = 0; i < n; ++i) recs[ascending ? ranks[i] : n - 1 - ranks[i]] = static_cast<std::int16_t>(i + 1);
  } else {
    std::iota(recs.begin(), recs.end(), std::int16_t{1});
    SortByRank(ranks, recs, ascending);
  }
  std::string bytes(2 * n, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (std::size_t k = 0; k < n; ++k) codec::PutInt16(std::span(out, bytes.size()), 2 * k, recs[k]);
  return bytes;
}

// The four keys of every record, gathered in one pass over the data file.
class KeyLists {
 public:
  void Reserve(std::size_t n) {
    names_.reserve(n * entry::kBbsNameWidth);
    phones_.reserve(n * entry::kNode1PhoneWidth);
    updated_.reserve(n);
    bauds_.reserve(n);
  }
  void Add(codec::Bytes rec) {
    names_.insert(names_.end(), rec.begin() + entry::kBbsNameOffset,
                  rec.begin() + entry::kBbsNameOffset + entry::kBbsNameWidth);
    phones_.insert(phones_.end(), rec.begin() + entry::kNode1PhoneOffset,
                   rec.begin() + entry::kNode1PhoneOffset + entry::kNode1PhoneWidth);
    // Biased as the decimal key is, so unsigned order is the signed day number's order.
    updated_.push_back(static_cast<std::uint32_t>(codec::GetInt32(rec, entry::kUpdatedOffset)) ^ 0x80000000u);
    bauds_.push_back(BaudKeyNumber(codec::GetInt32(rec, entry::kMaxBaudOffset)));
  }
  std::array<std::string, 4> Build() const { return {Build(0), Build(1), Build(2), Build(3)}; }
  std::string Build(std::size_t which) const {
    switch (which) {
      case 0: return IndexBytes(TextRanks(names_, entry::kBbsNameWidth), kIndexFiles[0].ascending);
      case 1: return IndexBytes(TextRanks(phones_, entry::kNode1PhoneWidth), kIndexFiles[1].ascending);
      case 2: return IndexBytes(UnsignedRanks(updated_), kIndexFiles[2].ascending);
      default: return IndexBytes(UnsignedRanks(bauds_), kIndexFiles[3].ascending);
    }
  }

 private:
  std::vector<std::uint8_t> names_;
  std::vector<std::uint8_t> phones_;
  std::vector<std::uint64_t> updated_;
  std::vector<std::uint64_t> bauds_;
};

// What writers killed part-way left, removed by the next one under the lock. Safe on a directory
// other nodes share: an index temporary is only ever written by a holder of the data lock (every
// rebuild runs under it), so while we hold it nobody anywhere is writing one, and the pid rule
// (a temporary of a live process of this machine is kept) is only a second guard here. BRELK.NEW
// likewise is written only inside a locked kill. A pid since reused by an unrelated program only
// keeps a file longer.
void RemoveWhatKilledWritersLeft(BbsDataFile& data, const DataFileLock& lock) {
  for (const IndexFileKind& kind : kIndexFiles) data.files().RemoveStaleTemporaries(kind.fileName);
  data.RemoveLeftOverNewFile(lock);
}

}  // namespace

std::array<std::string, 4> IndexFileContents(codec::Bytes dataFile) {
  KeyLists keys;
  const std::size_t n = dataFile.size() / kEntrySize;
  keys.Reserve(n);
  for (std::size_t r = 0; r < n; ++r) keys.Add(dataFile.subspan(r * kEntrySize, kEntrySize));
  return keys.Build();
}

std::string IndexFileContent(codec::Bytes dataFile, std::size_t which) {
  KeyLists keys;
  const std::size_t n = dataFile.size() / kEntrySize;
  keys.Reserve(n);
  for (std::size_t r = 0; r < n; ++r) keys.Add(dataFile.subspan(r * kEntrySize, kEntrySize));
  return keys.Build(which);
}

std::optional<BbsEntry> RebuildIndexes(BbsDataFile& data, const DataFileLock& lock) {
  const std::int64_t count = data.RecordCount();
  if (count > kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " holds " + std::to_string(count) +
                                           " entries; an index can number at most 32767");
  KeyLists keys;
  keys.Reserve(static_cast<std::size_t>(count));
  EntryBytes last{};
  std::int64_t seen = 0;
  data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
    keys.Add(rec);
    std::copy(rec.begin(), rec.end(), last.begin());
    ++seen;
  });
  const std::array<std::string, 4> contents = keys.Build();
  // NAMES.NDX goes last: it is the file the start-up check measures, so a rebuild cut short
  // after a change of the entry count leaves it at the old length and the next start-up
  // rebuilds all four.
  for (std::size_t k : {1u, 2u, 3u, 0u}) data.files().ReplaceWhole(kIndexFiles[k].fileName, contents[k]);
  ClearIndexesStale(data.files(), lock);
  RemoveWhatKilledWritersLeft(data, lock);
  if (seen == 0) return std::nullopt;
  return DecodeEntry(last);
}

std::optional<BbsEntry> RebuildIndexes(BbsDataFile& data) {
  return data.WithDataLock([&](const DataFileLock& lock) { return RebuildIndexes(data, lock); });
}

void CheckIndex(BbsDataFile& data) {
  FileSystem& files = data.files();
  if (!files.Exists(kDataFileName)) return;
  const auto stale = [&] {
    if (IndexesMarkedStale(files)) return true;
    const std::int16_t count = data.CountEntries();
    const std::int64_t namesLength =
        files.Exists(kNamesIndexFileName) ? files.Open(kNamesIndexFileName, OpenMode::kRead)->Size() : 0;
    return count != namesLength / 2;
  };
  if (!stale()) return;
  // Looked at again under the lock: another node may have rebuilt in between.
  data.WithDataLock([&](const DataFileLock& lock) {
    if (stale()) RebuildIndexes(data, lock);
  });
}

std::vector<std::int16_t> LoadIndex(FileSystem& files, const std::string& fileName, std::int32_t entryCount) {
  std::vector<std::int16_t> recs;
  if (!files.Exists(fileName)) return recs;
  const std::string bytes = files.ReadWhole(fileName);
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t values = bytes.size() / 2;  // a stray odd byte at the end is no record number
  const std::int32_t limit = std::clamp<std::int32_t>(entryCount, 0, kMaxEntries);
  std::vector<bool> taken(static_cast<std::size_t>(limit) + 1, false);
  recs.reserve(std::min<std::size_t>(values, static_cast<std::size_t>(limit)));
  for (std::size_t k = 0; k < values; ++k) {
    const std::int16_t r = codec::GetInt16(codec::Bytes(in, bytes.size()), 2 * k);
    if (r < 1 || r > limit || taken[static_cast<std::size_t>(r)]) continue;
    taken[static_cast<std::size_t>(r)] = true;
    recs.push_back(r);
  }
  return recs;
}

}  // namespace brelk
