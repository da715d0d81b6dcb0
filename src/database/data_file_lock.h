// The lock every writer of the BBS list holds around a read-check-write sequence (add, edit,
// kill, index rebuild): an exclusive fcntl lock on BRELK.LCK, a file of its own because a kill
// replaces BRELK.DAT itself, and a lock on a file that is renamed away protects nothing. BRELK.LCK
// also holds the list's change count, which every writer advances before it changes BRELK.DAT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "core/run_time_error.h"

namespace brelk {

inline constexpr char kDataLockFileName[] = "BRELK.LCK";

class DataFileLock {
 public:
  // Takes the lock. While another node holds it, error 70 goes to the gate, which pauses and
  // allows another try (the error trap's rule); when the gate refuses, error 70 is thrown on.
  // The lock is never broken.
  static DataFileLock Acquire(FileSystem& files, LockRetryGate& gate,
                              const std::string& lockFileName = kDataLockFileName);

  DataFileLock(DataFileLock&&) noexcept = default;
  DataFileLock& operator=(DataFileLock&&) noexcept = default;

  // The change count: the first 8 bytes of the lock file, little-endian; 0 while no writer has
  // kept one there (an empty lock file, as older versions of the door leave it). A copy of the
  // list read under the lock is still the list while the count (and BRELK.DAT's FileVersion) is
  // what it was when the copy was read.
  std::uint64_t ChangeCount() const;
  // Advances the count, before a change of BRELK.DAT. An empty lock file starts its count at a
  // random number, so a count read before the file was deleted and made again is not met again.
  // Nothing is synced: the count is only for the processes running now, none of which keeps a
  // copy of the list across a restart of the machine.
  void CountChange() const;

 private:
  explicit DataFileLock(std::unique_ptr<FileLock> held) : held_(std::move(held)) {}
  std::unique_ptr<FileLock> held_;
};

}  // namespace brelk
