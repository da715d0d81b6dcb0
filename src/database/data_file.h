// BRELK.DAT, the BBS list: a headerless sequence of 481-byte entry records, record r at byte
// (r - 1) * 481. Every operation opens the file, does its work and closes it again, so other nodes
// see a change at their next open. There is one way to change the file: under the data lock
// (append, rewrite by entryId, the kill's whole-file replace), each taking the lock's token and
// marking the indexes stale (REINDEX.FLG, and the change count in BRELK.LCK) before it changes a
// byte. Under the lock the file is read whole once and kept as an image (data_image.h) for as
// long as the change count and the file's version say it is still the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database/bbs_entry.h"
#include "database/data_file_lock.h"
#include "database/data_image.h"
#include "platform/file_system.h"
#include "core/run_time_error.h"
#include "core/call_state.h"

namespace brelk {

inline constexpr char kDataFileName[] = "BRELK.DAT";
// The kill's new data file while it is written.
inline constexpr char kNewDataFileName[] = "BRELK.NEW";
// Record numbers are int16 everywhere (index files, the flows' record numbers), so the list
// never grows past this. Going past it is refused with error 6 (overflow), as a record number
// beyond int16 is, and that is the number the error log reader expects.
inline constexpr std::int32_t kMaxEntries = 32767;

class EntryIds;

// True when BRELK.NEW holds bytes and BRELK.DAT none (0 bytes or missing). A kill of this door
// never leaves that (BRELK.NEW is renamed over BRELK.DAT), but an older version's did: it deleted
// BRELK.DAT before its rename, so a BRELK.NEW beside an empty list may be the only copy of it.
bool NewFileMayBeTheOnlyCopy(FileSystem& files);

class BbsDataFile {
 public:
  BbsDataFile(FileSystem& files, CallState& state, LockRetryGate& gate);

  // The file length divided by 481, rounded down; a missing file is created empty and has 0.
  // A file of more than 32767 records raises error 6, since no int16 can number them.
  std::int16_t CountEntries();
  // Sets the procedure label to "Get BBS" and reads record r. A record number outside
  // 1..CountEntries() raises error 63 (bad record number); nothing past the end of the file is
  // ever read.
  BbsEntry GetBBS(std::int32_t r);
  // One more than the highest entryId in the file, 1 for an empty file (see the .cpp for the
  // case where 32767 is already taken).
  std::int16_t NextEntryId();
  // Record r into a private copy; the same checks as GetBBS, without touching the label.
  BbsEntry ReadEntryKeepingLabel(std::int32_t r);
  // Whole records in the file, without the int16 limit applied.
  std::int64_t RecordCount();
  // Calls fn(recordNumber, record bytes) for records 1 .. RecordCount() in order: inside
  // WithDataLock from the list's image, elsewhere reading the file in large blocks; the bytes are
  // valid only during the call.
  template <class Fn>
  void ForEachRecord(Fn&& fn);

  // --- Safety between nodes -------------------------------------------------------------
  // Every read-check-write sequence runs under the lock: fn(const DataFileLock&) is called while
  // it is held; the operations below that take a DataFileLock must be called inside.
  DataFileLock LockData();
  template <class Fn>
  decltype(auto) WithDataLock(Fn&& fn) {
    const DataFileLock lock = LockData();
    const HeldLock held(heldLock_, lock);
    return fn(lock);
  }
  // The list as it stands, under the lock: BRELK.DAT read whole once (one read into a buffer
  // kept for the next time), and read again only when the change count or the file's version
  // differs from when it was read, so the look before a save, the save and its rebuild, and both
  // list files of a call exit read the file once between them. A change made through this object
  // leaves the image it wrote. Whole records only: a partial one at the end is not in it.
  std::shared_ptr<const DataImage> Contents(const DataFileLock&);
  // Told, before a change writes its first byte, the list as the change will leave it and the
  // record number it takes out (0 for none), so the index rebuild can start while the change is
  // written and synced.
  using BeforeWrite = std::function<void(const std::shared_ptr<const DataImage>& after, std::int32_t removed)>;
  // Appends entry after the last record as the file stands now (not at a number fixed when a
  // form opened), giving it a fresh entryId so two nodes adding at once never share one; an
  // internet address it carries goes with it to the new id. Returns the new record number.
  // Refuses with error 6 when the list already holds 32767 entries.
  std::int16_t AppendEntry(const DataFileLock&, BbsEntry& entry, const BeforeWrite& beforeWrite = {});
  // Appends entries in one write after the last whole record, giving each a fresh entryId by
  // NextEntryId's rule as if they were added one by one; the file is read once, not per entry.
  // Refuses with error 6, writing nothing, when they would take the list past 32767 entries.
  void AppendEntries(const DataFileLock&, std::span<BbsEntry> entries, const BeforeWrite& beforeWrite = {});
  // Rewrites record r with entry only while record r still holds the entry with entryId (no
  // other node killed or moved it since it was read); false, and nothing written, otherwise.
  bool RewriteEntryIfSame(const DataFileLock&, std::int32_t r, std::int16_t entryId, const BbsEntry& entry,
                          const BeforeWrite& beforeWrite = {});
  // The record number now holding entryId, 0 when no record does.
  std::int32_t FindEntryId(const DataFileLock&, std::int16_t entryId);
  // Removes the record holding entryId: every other record, in order, is written to BRELK.NEW
  // (one left over from an interrupted kill is replaced), flushed, and renamed over BRELK.DAT, so
  // there is never a moment without BRELK.DAT and a crash leaves either the old file or the new
  // one. Returns false, and changes nothing, when no record holds entryId. foundAt, when given,
  // is the record the caller confirmed: it is the one removed while it still holds entryId, so a
  // list where two entries share an id (lists written before ids were taken under a lock) loses
  // the entry the caller chose and not the first of the two.
  bool DeleteEntryById(const DataFileLock&, std::int16_t entryId, std::int32_t foundAt = 0,
                       const BeforeWrite& beforeWrite = {});
  // Under the lock no kill is in progress, so a BRELK.NEW is one a killed kill left: it is
  // removed, unless NewFileMayBeTheOnlyCopy.
  void RemoveLeftOverNewFile(const DataFileLock&);

  FileSystem& files() { return files_; }
  CallState& state() { return state_; }
  LockRetryGate& gate() { return gate_; }

 private:
  // Names the lock WithDataLock holds while its function runs.
  class HeldLock {
   public:
    HeldLock(const DataFileLock*& slot, const DataFileLock& lock) : slot_(slot), saved_(slot) { slot_ = &lock; }
    ~HeldLock() { slot_ = saved_; }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

   private:
    const DataFileLock*& slot_;
    const DataFileLock* saved_;
  };
  // The image, the change count and file version it was read at or written with, and the
  // entry ids it holds when they are known (gathered as it was read, or kept through a change).
  struct Cached {
    std::shared_ptr<const DataImage> image;
    FileVersion version;
    std::uint64_t changeCount = 0;
    std::shared_ptr<const EntryIds> ids;
  };
  // The memory of the last reading, kept so the next one needs no fresh pages.
  struct ReadBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
  };

  std::unique_ptr<OpenFile> OpenData();
  // The cached image while the change count and the file's version are what they were when it
  // was read or written; nothing otherwise.
  std::shared_ptr<const DataImage> CurrentContents(const DataFileLock& lock);
  // Reads BRELK.DAT into a new image, block by block, handing each block to visit (when given)
  // as it arrives; the image is kept only once the whole file is read.
  using BlockVisitor = std::function<void(std::int32_t first, codec::Bytes records)>;
  std::shared_ptr<const DataImage> ReadContents(const DataFileLock& lock, const BlockVisitor& visit);
  EntryIds IdsOf(const std::shared_ptr<const DataImage>& image) const;
  static EntryIds IdsIn(const DataImage& image);
  std::int32_t FindEntryIdIn(const DataImage& image, std::int16_t entryId) const;
  void CheckReadable(std::int32_t r, std::int64_t count) const;
  void WriteRecord(OpenFile& file, std::int32_t r, const EntryBytes& bytes);
  // After a change through this object: image is the list the change left, ids its entry ids
  // when they are known.
  void Adopt(std::shared_ptr<const DataImage> image, const DataFileLock& lock, OpenFile& file,
             std::shared_ptr<const EntryIds> ids = nullptr);
  static constexpr std::int64_t kRecordsPerBlock = 256;

  FileSystem& files_;
  CallState& state_;
  LockRetryGate& gate_;
  const DataFileLock* heldLock_ = nullptr;
  Cached cached_;
  std::shared_ptr<ReadBuffer> buffer_;
};

template <class Fn>
void BbsDataFile::ForEachRecord(Fn&& fn) {
  if (heldLock_ != nullptr) {
    if (const std::shared_ptr<const DataImage> image = CurrentContents(*heldLock_)) {
      image->ForEachRecord(fn);
    } else {
      // Each block is handed on as soon as it is read, while it is still in the processor's
      // cache: a scan made with the reading costs little more than the reading.
      ReadContents(*heldLock_, [&](std::int32_t first, codec::Bytes block) {
        for (std::size_t k = 0; k * kEntrySize < block.size(); ++k)
          fn(first + static_cast<std::int32_t>(k), block.subspan(k * kEntrySize, kEntrySize));
      });
    }
    return;
  }
  const std::unique_ptr<OpenFile> file = OpenData();
  const std::int64_t count = file->Size() / static_cast<std::int64_t>(kEntrySize);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kRecordsPerBlock) * kEntrySize);
  for (std::int64_t first = 0; first < count; first += kRecordsPerBlock) {
    const std::int64_t inBlock = std::min(kRecordsPerBlock, count - first);
    const std::size_t want = static_cast<std::size_t>(inBlock) * kEntrySize;
    const std::size_t got = file->ReadAt(first * static_cast<std::int64_t>(kEntrySize),
                                         std::span<std::uint8_t>(block.data(), want));
    // Another node may shorten the file between the measure and the read; only whole records
    // that were actually read are handed on.
    const std::int64_t whole = static_cast<std::int64_t>(got / kEntrySize);
    for (std::int64_t i = 0; i < whole; ++i)
      fn(static_cast<std::int32_t>(first + i + 1),
         codec::Bytes(block.data() + static_cast<std::size_t>(i) * kEntrySize, kEntrySize));
    if (whole < inBlock) return;
  }
}

}  // namespace brelk
