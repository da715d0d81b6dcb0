// Index rebuild, start-up check and index reading. The rebuild takes the list's image (one
// reading of BRELK.DAT), builds the four files at once on threads of their own (each turning its
// keys into ranks and ordering the record numbers with the Shell sort's exact result,
// SortByRank), and replaces the four files together.
#include "database/index_files.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

#include "database/index_sort.h"
#include "database/reindex_marker.h"

namespace brelk {

namespace {

// Ranks 0, 1, 2 ... in key order, equal keys sharing a rank, so the index sort sees the same
// comparisons it would see on the keys themselves. Each item carries its record's position.
// Ranks for n positions already in key order: positionOf(k) is the k-th, sameAsBefore(k) says
// whether its key is the one before it.
template <class PositionOf, class SameAsBefore>
std::vector<std::uint32_t> RanksInKeyOrder(std::size_t n, PositionOf positionOf, SameAsBefore sameAsBefore) {
  std::vector<std::uint32_t> ranks(n);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && !sameAsBefore(k)) ++rank;
    ranks[positionOf(k)] = rank;
  }
  return ranks;
}

template <class Item, class Less, class Equal>
std::vector<std::uint32_t> DenseRanks(std::vector<Item>& items, Less less, Equal equal) {
  std::sort(items.begin(), items.end(), less);
  return RanksInKeyOrder(
      items.size(), [&](std::size_t k) { return items[k].position; },
      [&](std::size_t k) { return equal(items[k - 1], items[k]); });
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

// The dense ranks of the keys, taken from hint (positions in the order the index file on disk
// holds, usually right but for the entry just added, changed or taken out) where the hint is
// nearly right. Whatever the hint, its order is checked key against key as it is taken: a
// position out of order is set aside, and the few set aside are sorted and merged back in, so a
// wrong, stale or damaged index file costs no more than the full sort it falls back on.
std::optional<std::vector<std::uint32_t>> RanksFromHint(const std::vector<std::uint8_t>& keys, std::size_t width,
                                                        std::span<const std::int32_t> hint) {
  const std::size_t n = keys.size() / width;
  if (hint.empty() || n == 0) return std::nullopt;
  const auto key = [&](std::uint32_t p) { return keys.data() + static_cast<std::size_t>(p) * width; };
  const auto compare = [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(key(a), key(b), width); };
  const std::size_t mostAside = n / 16 + 64;
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint32_t> kept, aside;
  // sameAsBefore[k]: kept[k] has the key of kept[k - 1].
  std::vector<std::uint8_t> sameAsBefore;
  kept.reserve(n);
  sameAsBefore.reserve(n);
  for (std::size_t i = 0; i < hint.size(); ++i) {
    // The hint's order is no order in memory: the key wanted a few steps on is fetched ahead.
    if (i + 8 < hint.size() && hint[i + 8] >= 0 && static_cast<std::size_t>(hint[i + 8]) < n)
      __builtin_prefetch(key(static_cast<std::uint32_t>(hint[i + 8])));
    const std::int32_t h = hint[i];
    if (h < 0 || static_cast<std::size_t>(h) >= n || seen[static_cast<std::size_t>(h)]) continue;
    const auto p = static_cast<std::uint32_t>(h);
    seen[p] = 1;
    const int order = kept.empty() ? 1 : compare(p, kept.back());
    if (order >= 0) {
      kept.push_back(p);
      sameAsBefore.push_back(order == 0);
      continue;
    }
    const int beforeLast = kept.size() >= 2 ? compare(p, kept[kept.size() - 2]) : -1;
    if (beforeLast >= 0) {
      // The one before was the odd one out (a key that grew): it goes aside instead.
      aside.push_back(kept.back());
      kept.back() = p;
      sameAsBefore.back() = beforeLast == 0;
    } else {
      aside.push_back(p);
    }
    if (aside.size() > mostAside) return std::nullopt;
  }
  for (std::uint32_t p = 0; p < n; ++p)
    if (!seen[p]) aside.push_back(p);
  if (aside.size() > mostAside) return std::nullopt;

  if (aside.empty())
    return RanksInKeyOrder(n, [&](std::size_t k) { return kept[k]; }, [&](std::size_t k) { return sameAsBefore[k] != 0; });
  const auto less = [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; };
  std::sort(aside.begin(), aside.end(), less);
  std::vector<std::uint32_t> order(n);
  std::merge(kept.begin(), kept.end(), aside.begin(), aside.end(), order.begin(), less);
  return RanksInKeyOrder(
      n, [&](std::size_t k) { return order[k]; }, [&](std::size_t k) { return compare(order[k - 1], order[k]) == 0; });
}

std::vector<std::uint32_t> TextRanks(const std::vector<std::uint8_t>& keys, std::size_t width,
                                     std::span<const std::int32_t> hint) {
  if (std::optional<std::vector<std::uint32_t>> ranks = RanksFromHint(keys, width, hint)) return std::move(*ranks);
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

// Dense ranks of keys (equal keys one rank) from order, the positions sorted by key.
std::vector<std::uint32_t> RanksInOrder(const std::vector<std::uint64_t>& keys, const std::vector<std::uint32_t>& order) {
  return RanksInKeyOrder(
      order.size(), [&](std::size_t k) { return order[k]; },
      [&](std::size_t k) { return keys[order[k - 1]] == keys[order[k]]; });
}

// The number keys (biased day numbers, speed keys) ranked by a least-significant-digit radix
// sort, 11 bits a pass, in place of a comparison sort; a digit every key shares costs one
// counting pass and no move, so the 40-bit speed keys, whose high bytes are all "0", take
// few passes.
std::vector<std::uint32_t> UnsignedRanks(const std::vector<std::uint64_t>& keys) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> order(n), scratch(n);
  std::iota(order.begin(), order.end(), 0u);
  // A pass costs its 2048 buckets whatever n is: a short list is sorted by comparison instead
  // (ranks are dense, so the order of equal keys does not matter).
  constexpr std::size_t kRadixFrom = 512;
  if (n < kRadixFrom) {
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return RanksInOrder(keys, order);
  }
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
  return RanksInOrder(keys, order);
}

// The five-character speed key as a number with the same order: its bytes big-endian (40 bits,
// so it fits the int64 the ranking compares).
std::uint64_t BaudKeyNumber(std::int32_t maxBaud) {
  // BaudKey's text made in place, as a string per record would cost more than the ranking.
  char text[16] = {'0', '0', '0', '0', '0'};
  const char* const end = std::to_chars(text + 5, text + sizeof text, maxBaud).ptr;
  std::uint64_t value = 0;
  for (const char* c = end - 5; c < end; ++c) value = (value << 8) | static_cast<std::uint8_t>(*c);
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

// The positions (from 0) an index file holds, in its order, for a list of n records, record
// numbers above removed (when one was) moved down by one, so they name the records of the list
// after that kill; the removed record and numbers past n are dropped. Nothing when the file is
// missing or cannot be read: a hint is never needed.
std::vector<std::int32_t> HintFrom(FileSystem& files, const char* fileName, std::int64_t n, std::int32_t removed) {
  std::vector<std::int32_t> hint;
  std::string bytes;
  try {
    if (!files.Exists(fileName)) return hint;
    bytes = files.ReadWhole(fileName);
  } catch (const RunTimeError&) {
    return hint;
  }
  hint.reserve(bytes.size() / 2);
  const codec::Bytes in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    std::int32_t r = codec::GetInt16(in, k);
    if (removed > 0 && r == removed) continue;
    if (removed > 0 && r > removed) --r;
    if (r >= 1 && r <= n) hint.push_back(r - 1);
  }
  return hint;
}

// One index file's bytes for the records of image, its text keys ranked with the help of hint.
std::string BuildIndexFile(const DataImage& image, std::size_t which, std::span<const std::int32_t> hint) {
  const auto n = static_cast<std::size_t>(image.RecordCount());
  const bool ascending = kIndexFiles[which].ascending;
  if (which <= 1) {
    const std::size_t offset = which == 0 ? entry::kBbsNameOffset : entry::kNode1PhoneOffset;
    const std::size_t width = which == 0 ? entry::kBbsNameWidth : entry::kNode1PhoneWidth;
    std::vector<std::uint8_t> keys(n * width);
    image.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      std::memcpy(keys.data() + static_cast<std::size_t>(r - 1) * width, rec.data() + offset, width);
    });
    return IndexBytes(TextRanks(keys, width, hint), ascending);
  }
  std::vector<std::uint64_t> keys(n);
  image.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
    // Day numbers biased as the decimal key is, so unsigned order is the signed day number's order.
    keys[static_cast<std::size_t>(r - 1)] =
        which == 2 ? static_cast<std::uint32_t>(codec::GetInt32(rec, entry::kUpdatedOffset)) ^ 0x80000000u
                   : BaudKeyNumber(codec::GetInt32(rec, entry::kMaxBaudOffset));
  });
  return IndexBytes(UnsignedRanks(keys), ascending);
}

DataImage ImageOf(codec::Bytes dataFile) {
  return DataImage({DataImage::Piece{nullptr, dataFile.data(), static_cast<std::int64_t>(dataFile.size() / kEntrySize)}});
}

// The order the files are written and put in place: the quickest builds first, so the first
// files are on their way to the disk while the others are still being built, and NAMES.NDX last,
// as it is the file the start-up check measures, so a rebuild cut short after a change of the
// entry count leaves it at the old length and the next start-up rebuilds all four.
constexpr std::array<std::size_t, 4> kReplaceOrder{1, 3, 2, 0};

// What writers killed part-way left, removed by the next one under the lock. Safe on a directory
// other nodes share: an index temporary is only ever written by a holder of the data lock (every
// rebuild runs under it), so while we hold it nobody anywhere is writing one, and the pid rule
// (a temporary of a live process of this machine is kept) is only a second guard here. BRELK.NEW
// likewise is written only inside a locked kill. A pid since reused by an unrelated program only
// keeps a file longer.
void RemoveWhatKilledWritersLeft(BbsDataFile& data, const DataFileLock& lock) {
  std::vector<std::string> names;
  for (const IndexFileKind& kind : kIndexFiles) names.emplace_back(kind.fileName);
  data.files().RemoveStaleTemporaries(names);
  data.RemoveLeftOverNewFile(lock);
}

}  // namespace

// Below this many records the four builds together take less than starting their threads.
constexpr std::int64_t kThreadedBuildRecords = 2048;

// The four builds of one image, each on a thread of its own (or, for a short list or when no
// thread can be had, on the thread that asks for its result).
class IndexBuilds {
 public:
  IndexBuilds(std::shared_ptr<const DataImage> image, std::array<std::vector<std::int32_t>, 4> hints)
      : image_(std::move(image)), hints_(std::move(hints)) {
    if (image_->RecordCount() < kThreadedBuildRecords) return;
    for (std::size_t k = 0; k < builds_.size(); ++k) {
      try {
        builds_[k].thread = std::thread([this, k] { Run(k); });
      } catch (const std::system_error&) {
        // Left for Result to build here.
      }
    }
  }
  ~IndexBuilds() {
    for (Build& b : builds_)
      if (b.thread.joinable()) b.thread.join();
  }
  IndexBuilds(const IndexBuilds&) = delete;
  IndexBuilds& operator=(const IndexBuilds&) = delete;

  // The bytes of kIndexFiles[which] once its build has ended; its failure is thrown here.
  const std::string& Result(std::size_t which) {
    Build& b = builds_[which];
    if (b.thread.joinable()) {
      b.thread.join();
    } else if (!b.ran) {
      Run(which);
    }
    if (b.failure) std::rethrow_exception(b.failure);
    return b.bytes;
  }

 private:
  struct Build {
    std::thread thread;
    std::string bytes;
    std::exception_ptr failure;
    bool ran = false;
  };
  void Run(std::size_t which) {
    Build& b = builds_[which];
    b.ran = true;
    try {
      b.bytes = BuildIndexFile(*image_, which, hints_[which]);
    } catch (...) {
      b.failure = std::current_exception();
    }
  }

  std::shared_ptr<const DataImage> image_;
  std::array<std::vector<std::int32_t>, 4> hints_;
  std::array<Build, 4> builds_;
};

std::array<std::string, 4> IndexFileContents(codec::Bytes dataFile) {
  const DataImage image = ImageOf(dataFile);
  std::array<std::string, 4> contents;
  for (std::size_t k = 0; k < contents.size(); ++k) contents[k] = BuildIndexFile(image, k, {});
  return contents;
}

std::string IndexFileContent(codec::Bytes dataFile, std::size_t which) {
  return BuildIndexFile(ImageOf(dataFile), which, {});
}

IndexRebuild::IndexRebuild(BbsDataFile& data, const DataFileLock& lock) : data_(data), lock_(lock) {}

IndexRebuild::~IndexRebuild() = default;

BbsDataFile::BeforeWrite IndexRebuild::Starter() {
  return [this](const std::shared_ptr<const DataImage>& after, std::int32_t removed) { Start(after, removed); };
}

void IndexRebuild::Start(std::shared_ptr<const DataImage> image, std::int32_t removed) {
  builds_.reset();
  image_ = std::move(image);
  if (image_->RecordCount() > kMaxEntries) return;  // Finish refuses it
  // The text keys' hints are read here, on this thread: the builds touch no file.
  std::array<std::vector<std::int32_t>, 4> hints;
  for (std::size_t k : {0u, 1u}) hints[k] = HintFrom(data_.files(), kIndexFiles[k].fileName, image_->RecordCount(), removed);
  builds_ = std::make_unique<IndexBuilds>(image_, std::move(hints));
}

std::optional<BbsEntry> IndexRebuild::Finish() {
  const std::shared_ptr<const DataImage> current = data_.Contents(lock_);
  const std::int64_t count = current->RecordCount();
  if (count > kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " holds " + std::to_string(count) +
                                           " entries; an index can number at most 32767");
  if (builds_ == nullptr || image_ != current) Start(current, 0);
  std::vector<std::string> names;
  for (std::size_t k : kReplaceOrder) names.emplace_back(kIndexFiles[k].fileName);
  data_.files().ReplaceWholeFiles(names, [&](std::size_t k) -> std::string_view { return builds_->Result(kReplaceOrder[k]); });
  builds_.reset();
  ClearIndexesStale(data_.files(), lock_);
  RemoveWhatKilledWritersLeft(data_, lock_);
  if (count == 0) return std::nullopt;
  return DecodeEntry(current->Record(count));
}

std::optional<BbsEntry> RebuildIndexes(BbsDataFile& data, const DataFileLock& lock) {
  return IndexRebuild(data, lock).Finish();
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
