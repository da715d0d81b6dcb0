// Acquiring the BBS list's writer lock under the error trap's retry rule for a locked file, and
// the change count kept in the lock file.
#include "database/data_file_lock.h"

#include <random>


namespace brelk {

namespace {
constexpr std::size_t kCountBytes = 8;
}  // namespace

DataFileLock DataFileLock::Acquire(FileSystem& files, LockRetryGate& gate, const std::string& lockFileName) {
  return DataFileLock(RetryOnLock(gate, [&] { return files.LockExclusive(lockFileName); }));
}

std::uint64_t DataFileLock::ChangeCount() const {
  std::uint8_t bytes[kCountBytes];
  if (held_->LockedFile().ReadAt(0, bytes) != kCountBytes) return 0;
  std::uint64_t count = 0;
  for (std::size_t i = kCountBytes; i-- > 0;) count = (count << 8) | bytes[i];
  return count;
}

void DataFileLock::CountChange() const {
  std::uint64_t count = ChangeCount();
  if (count == 0) {
    std::random_device random;
    count = (static_cast<std::uint64_t>(random()) << 32) | random();
  }
  ++count;
  if (count == 0) ++count;  // 0 means no count
  std::uint8_t bytes[kCountBytes];
  for (std::size_t i = 0; i < kCountBytes; ++i) bytes[i] = static_cast<std::uint8_t>(count >> (8 * i));
  held_->LockedFile().WriteAt(0, bytes);
}

}  // namespace brelk
