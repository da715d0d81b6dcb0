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

void BbsDataFile::WriteRecord(OpenFile& file, std::int32_t r, const EntryBytes& bytes) {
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

std::shared_ptr<const DataImage> BbsDataFile::CurrentContents(const DataFileLock& lock) {
  if (cached_.image == nullptr) return nullptr;
  const std::unique_ptr<OpenFile> file = OpenData();
  if (cached_.version == file->Version() && cached_.changeCount == lock.ChangeCount()) return cached_.image;
  return nullptr;
}

std::shared_ptr<const DataImage> BbsDataFile::ReadContents(const DataFileLock& lock, const BlockVisitor& visit) {
  const std::unique_ptr<OpenFile> file = OpenData();
  const FileVersion version = file->Version();
  const std::uint64_t changeCount = lock.ChangeCount();
  // Let go of the old image first: when nothing else holds it (no index build still reading it)
  // its memory takes the new reading, and no fresh pages are needed.
  cached_ = Cached{};
  const auto wanted = static_cast<std::size_t>(version.size / kRecordBytes) * kEntrySize;
  if (buffer_ == nullptr || buffer_.use_count() > 1 || buffer_->capacity < wanted) {
    buffer_ = std::make_shared<ReadBuffer>();
    buffer_->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
    buffer_->capacity = wanted;
  }
  // Blocks of a size that stays in a processor's own cache while the visitor and the ids look
  // at them.
  constexpr std::size_t kBlockBytes = 512 * kEntrySize;
  // Held here too while visit runs, so a visitor that reads the list again gets memory of its own.
  const std::shared_ptr<ReadBuffer> reading = buffer_;
  auto ids = std::make_shared<EntryIds>();
  std::size_t got = 0;
  while (got < wanted) {
    const std::size_t size = std::min(kBlockBytes, wanted - got);
    const std::size_t read = file->ReadAt(static_cast<std::int64_t>(got), std::span<std::uint8_t>(reading->bytes.get() + got, size));
    const std::size_t whole = (got + read) / kEntrySize * kEntrySize - got;
    const codec::Bytes block(reading->bytes.get() + got, whole);
    for (std::size_t k = 0; k < whole; k += kEntrySize) ids->Hold(codec::GetInt16(block, k + entry::kEntryIdOffset));
    if (visit && whole > 0) visit(static_cast<std::int32_t>(got / kEntrySize) + 1, block);
    got += whole;
    // Another node's write cannot shorten the file under the lock; any other program's may.
    if (read < size) break;
  }
  cached_ = Cached{std::make_shared<const DataImage>(std::vector<DataImage::Piece>{
                       DataImage::Piece{reading, reading->bytes.get(), static_cast<std::int64_t>(got / kEntrySize)}}),
                   version, changeCount, std::move(ids)};
  return cached_.image;
}

std::shared_ptr<const DataImage> BbsDataFile::Contents(const DataFileLock& lock) {
  if (std::shared_ptr<const DataImage> image = CurrentContents(lock)) return image;
  return ReadContents(lock, {});
}

void BbsDataFile::Adopt(std::shared_ptr<const DataImage> image, const DataFileLock& lock, OpenFile& file,
                        std::shared_ptr<const EntryIds> ids) {
  cached_ = Cached{std::move(image), file.Version(), lock.ChangeCount(), std::move(ids)};
}

EntryIds BbsDataFile::IdsOf(const std::shared_ptr<const DataImage>& image) const {
  if (cached_.image == image && cached_.ids != nullptr) return *cached_.ids;
  return IdsIn(*image);
}

EntryIds BbsDataFile::IdsIn(const DataImage& image) {
  EntryIds ids;
  image.ForEachRecord([&](std::int32_t, codec::Bytes rec) { ids.Hold(codec::GetInt16(rec, entry::kEntryIdOffset)); });
  return ids;
}

std::int16_t BbsDataFile::NextEntryId() {
  EntryIds ids;
  ForEachRecord([&](std::int32_t, codec::Bytes rec) { ids.Hold(codec::GetInt16(rec, entry::kEntryIdOffset)); });
  return ids.Next();
}

DataFileLock BbsDataFile::LockData() { return DataFileLock::Acquire(files_, gate_); }

std::int16_t BbsDataFile::AppendEntry(const DataFileLock& lock, BbsEntry& entry, const BeforeWrite& beforeWrite) {
  const std::shared_ptr<const DataImage> image = Contents(lock);
  const std::int64_t count = image->RecordCount();
  if (count >= kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) +
                                           " already holds 32767 entries, the most its index files can number");
  auto ids = std::make_shared<EntryIds>(IdsOf(image));
  ChangeEntryId(entry, ids->Next());
  const auto r = static_cast<std::int32_t>(count + 1);
  const EntryBytes bytes = EncodeEntry(entry);
  auto after = std::make_shared<const DataImage>(image->Appended(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  if (beforeWrite) beforeWrite(after, 0);
  // A partial record left at the end by a failed write is overwritten here, so the file is a
  // whole number of records again.
  const std::unique_ptr<OpenFile> file = OpenData();
  MarkIndexesStale(files_, lock);
  WriteRecord(*file, r, bytes);
  Adopt(std::move(after), lock, *file, std::move(ids));
  return static_cast<std::int16_t>(r);
}

void BbsDataFile::AppendEntries(const DataFileLock& lock, std::span<BbsEntry> entries, const BeforeWrite& beforeWrite) {
  if (entries.empty()) return;
  const std::shared_ptr<const DataImage> image = Contents(lock);
  const std::int64_t count = image->RecordCount();
  if (count + static_cast<std::int64_t>(entries.size()) > kMaxEntries)
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " cannot hold more than 32767 entries");
  auto ids = std::make_shared<EntryIds>(IdsOf(image));
  std::vector<std::uint8_t> bytes(entries.size() * kEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ChangeEntryId(entries[i], ids->Next());
    EncodeEntry(entries[i], codec::MutableBytes(bytes.data() + i * kEntrySize, kEntrySize));
  }
  auto after = std::make_shared<const DataImage>(image->Appended(bytes));
  if (beforeWrite) beforeWrite(after, 0);
  const std::unique_ptr<OpenFile> file = OpenData();
  MarkIndexesStale(files_, lock);
  file->WriteAt(count * kRecordBytes, bytes);
  file->Sync();
  Adopt(std::move(after), lock, *file, std::move(ids));
}

bool BbsDataFile::RewriteEntryIfSame(const DataFileLock& lock, std::int32_t r, std::int16_t entryId,
                                     const BbsEntry& entry, const BeforeWrite& beforeWrite) {
  const std::shared_ptr<const DataImage> image = Contents(lock);
  if (r < 1 || r > image->RecordCount()) return false;
  if (codec::GetInt16(image->Record(r), entry::kEntryIdOffset) != entryId) return false;
  const EntryBytes bytes = EncodeEntry(entry);
  auto after = std::make_shared<const DataImage>(image->Replaced(r, bytes));
  // The ids stay what they were while the record keeps its id.
  std::shared_ptr<const EntryIds> ids = entry.entryId == entryId && cached_.image == image ? cached_.ids : nullptr;
  if (beforeWrite) beforeWrite(after, 0);
  const std::unique_ptr<OpenFile> file = OpenData();
  MarkIndexesStale(files_, lock);
  WriteRecord(*file, r, bytes);
  Adopt(std::move(after), lock, *file, std::move(ids));
  return true;
}

std::int32_t BbsDataFile::FindEntryIdIn(const DataImage& image, std::int16_t entryId) const {
  std::int32_t found = 0;
  image.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
    if (found == 0 && codec::GetInt16(rec, entry::kEntryIdOffset) == entryId) found = r;
  });
  return found;
}

std::int32_t BbsDataFile::FindEntryId(const DataFileLock& lock, std::int16_t entryId) {
  return FindEntryIdIn(*Contents(lock), entryId);
}

bool BbsDataFile::DeleteEntryById(const DataFileLock& lock, std::int16_t entryId, std::int32_t foundAt,
                                  const BeforeWrite& beforeWrite) {
  const std::shared_ptr<const DataImage> image = Contents(lock);
  std::int32_t doomed = 0;
  if (foundAt >= 1 && foundAt <= image->RecordCount() &&
      codec::GetInt16(image->Record(foundAt), entry::kEntryIdOffset) == entryId)
    doomed = foundAt;
  if (doomed == 0) doomed = FindEntryIdIn(*image, entryId);
  if (doomed == 0) return false;
  auto after = std::make_shared<const DataImage>(image->Removed(doomed));
  if (beforeWrite) beforeWrite(after, doomed);
  {
    // Written straight from the image's memory, one call a piece (the records before the doomed
    // one, those after it): one large write and its sync cost the disk less than the same bytes
    // in many small writes.
    const std::unique_ptr<OpenFile> out = files_.Open(kNewDataFileName, OpenMode::kCreateTruncate);
    std::int64_t written = 0;
    for (const DataImage::Piece& piece : after->pieces()) {
      out->WriteAt(written, codec::Bytes(piece.bytes, static_cast<std::size_t>(piece.records) * kEntrySize));
      written += piece.records * kRecordBytes;
    }
    out->Sync();
  }
  MarkIndexesStale(files_, lock);
  files_.Rename(kNewDataFileName, kDataFileName);
  Adopt(std::move(after), lock, *OpenData());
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
