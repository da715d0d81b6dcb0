// The lock every writer of the BBS list holds around a read-check-write sequence (add, edit,
// kill, index rebuild): an exclusive fcntl lock on BRELK.LCK, a file of its own because a kill
// replaces BRELK.DAT itself, and a lock on a file that is renamed away protects nothing.
#pragma once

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

 private:
  explicit DataFileLock(std::unique_ptr<FileLock> held) : held_(std::move(held)) {}
  std::unique_ptr<FileLock> held_;
};

}  // namespace brelk
