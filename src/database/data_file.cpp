// The data-file operations on BRELK.DAT and the working entry, and the locked append and
// rewrite that keep writers on different nodes from overwriting each other.
#include "database/data_file.h"

#include <bitset>

#include "database/internet_address.h"
#include "database/reindex_marker.h"

namespace brelk {

namespace {
constexpr std::int64_t kRecordBytes = static_cast<std::int64_t>(kEntrySize);
}  // namespace

BbsDataFile::BbsDataFile(FileSystem& files, CallState& state, LockRetryGate& gate)
    : files_(files), state_(state), gate_(gate) {}

std::unique_ptr<OpenFile> BbsDataFile::OpenData() { return files_.Open(kDataFileName, OpenMode::kReadWrite); }

std::int64_t BbsDataFile::RecordCount() { return OpenData()->Size() / kRecordBytes; }

std::int16_t BbsDataFile::CountEntries() {
  const std::int64_t count = RecordCount();
  if (count > kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " holds " + std::to_string(count) +
                                           " entries; record numbers stop at 32767");
  return static_cast<std::int16_t>(count);
}

void BbsDataFile::CheckReadable(std::int32_t r, std::int64_t count) const {
  if (r < 1 || r > count)
    throw RunTimeError(err::kBadRecordNumber, "record " + std::to_string(r) + " of " + kDataFileName +
                                                  " does not exist (" + std::to_string(count) + " entries)");
}

BbsEntry BbsDataFile::ReadEntryKeepingLabel(std::int32_t r) {
  const std::unique_ptr<OpenFile> file = OpenData();
  CheckReadable(r, file->Size() / kRecordBytes);
  EntryBytes bytes{};
  if (file->ReadAt((r - 1) * kRecordBytes, bytes) != kEntrySize)
    throw RunTimeError(err::kInputPastEnd, "record " + std::to_string(r) + " of " + kDataFileName + " is cut short");
  return DecodeEntry(bytes);
}

BbsEntry BbsDataFile::GetBBS(std::int32_t r) {
  state_.procedureLabel = "Get BBS";
  return ReadEntryKeepingLabel(r);
}

void BbsDataFile::WriteRecord(OpenFile& file, std::int32_t r, const BbsEntry& entry) {
  const EntryBytes bytes = EncodeEntry(entry);
  file.WriteAt((r - 1) * kRecordBytes, bytes);
  file.Sync();
}

// The ids the file holds, and the rule for the next one: one more than the highest while that
// fits an int16; past that, since ids are never shown and only tell entries apart, the lowest id
// no entry holds (with every id taken the list is full anyway).
class EntryIds {
 public:
  void Hold(std::int16_t id) {
    highest_ = std::max<std::int32_t>(highest_, id);
    if (id > 0) used_.set(static_cast<std::size_t>(id));
  }
  std::int16_t Next() {
    std::int32_t id = 0;
    if (highest_ < kMaxEntries) {
      id = ++highest_;
    } else {
      while (lowestFree_ <= kMaxEntries && used_.test(static_cast<std::size_t>(lowestFree_))) ++lowestFree_;
      if (lowestFree_ > kMaxEntries) throw RunTimeError(err::kOverflow, "every entry id up to 32767 is in use");
      id = lowestFree_;
    }
    used_.set(static_cast<std::size_t>(id));
    return static_cast<std::int16_t>(id);
  }

 private:
  std::int32_t highest_ = 0;
  std::int32_t lowestFree_ = 1;
  std::bitset<kMaxEntries + 1> used_;
};

EntryIds BbsDataFile::IdsInFile() {
  EntryIds ids;
  ForEachRecord([&](std::int32_t, codec::Bytes rec) { ids.Hold(codec::GetInt16(rec, entry::kEntryIdOffset)); });
  return ids;
}

std::int16_t BbsDataFile::NextEntryId() { return IdsInFile().Next(); }

DataFileLock BbsDataFile::LockData() { return DataFileLock::Acquire(files_, gate_); }

std::int16_t BbsDataFile::AppendEntry(const DataFileLock& lock, BbsEntry& entry) {
  const std::int64_t count = RecordCount();
  if (count >= kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) +
                                           " already holds 32767 entries, the most its index files can number");
  ChangeEntryId(entry, NextEntryId());
  const auto r = static_cast<std::int32_t>(count + 1);
  // A partial record left at the end by a failed write is overwritten here, so the file is a
  // whole number of records again.
  const std::unique_ptr<OpenFile> file = OpenData();
  MarkIndexesStale(files_, lock);
  WriteRecord(*file, r, entry);
  return static_cast<std::int16_t>(r);
}

void BbsDataFile::AppendEntries(const DataFileLock& lock, std::span<BbsEntry> entries) {
  if (entries.empty()) return;
  const std::int64_t count = RecordCount();
  if (count + static_cast<std::int64_t>(entries.size()) > kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " cannot hold more than 32767 entries");
  EntryIds ids = IdsInFile();
  std::vector<std::uint8_t> bytes(entries.size() * kEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ChangeEntryId(entries[i], ids.Next());
    EncodeEntry(entries[i], codec::MutableBytes(bytes.data() + i * kEntrySize, kEntrySize));
  }
  const std::unique_ptr<OpenFile> file = OpenData();
  MarkIndexesStale(files_, lock);
  file->WriteAt(count * kRecordBytes, bytes);
  file->Sync();
}

bool BbsDataFile::RewriteEntryIfSame(const DataFileLock& lock, std::int32_t r, std::int16_t entryId,
                                     const BbsEntry& entry) {
  const std::unique_ptr<OpenFile> file = OpenData();
  const std::int64_t count = file->Size() / kRecordBytes;
  if (r < 1 || r > count) return false;
  std::uint8_t id[2];
  if (file->ReadAt((r - 1) * kRecordBytes + static_cast<std::int64_t>(entry::kEntryIdOffset), id) != 2) return false;
  if (codec::GetInt16(id, 0) != entryId) return false;
  MarkIndexesStale(files_, lock);
  WriteRecord(*file, r, entry);
  return true;
}

std::int32_t BbsDataFile::FindEntryId(const DataFileLock&, std::int16_t entryId) {
  std::int32_t found = 0;
  ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
    if (found == 0 && codec::GetInt16(rec, entry::kEntryIdOffset) == entryId) found = r;
  });
  return found;
}

bool BbsDataFile::DeleteEntryById(const DataFileLock& lock, std::int16_t entryId, std::int32_t foundAt) {
  std::int32_t doomed = 0;
  if (foundAt >= 1 && foundAt <= RecordCount() && ReadEntryKeepingLabel(foundAt).entryId == entryId) doomed = foundAt;
  if (doomed == 0) doomed = FindEntryId(lock, entryId);
  if (doomed == 0) return false;
  {
    const std::unique_ptr<OpenFile> out = files_.Open(kNewDataFileName, OpenMode::kCreateTruncate);
    std::vector<std::uint8_t> block;
    block.reserve(static_cast<std::size_t>(kRecordsPerBlock) * kEntrySize);
    std::int64_t written = 0;
    auto flush = [&] {
      out->WriteAt(written, block);
      written += static_cast<std::int64_t>(block.size());
      block.clear();
    };
    ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      if (r == doomed) return;
      block.insert(block.end(), rec.begin(), rec.end());
      if (block.size() >= static_cast<std::size_t>(kRecordsPerBlock) * kEntrySize) flush();
    });
    flush();
    out->Sync();
  }
  MarkIndexesStale(files_, lock);
  files_.Rename(kNewDataFileName, kDataFileName);
  return true;
}

bool NewFileMayBeTheOnlyCopy(FileSystem& files) {
  const auto sizeOf = [&](const char* name) {
    return files.Exists(name) ? files.Open(name, OpenMode::kRead)->Size() : std::int64_t{0};
  };
  return sizeOf(kDataFileName) == 0 && sizeOf(kNewDataFileName) > 0;
}

void BbsDataFile::RemoveLeftOverNewFile(const DataFileLock&) {
  if (files_.Exists(kNewDataFileName) && !NewFileMayBeTheOnlyCopy(files_)) files_.Remove(kNewDataFileName);
}

}  // namespace brelk
