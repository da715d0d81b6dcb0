// Acquiring the BBS list's writer lock under the error trap's retry rule for a locked file.
#include "database/data_file_lock.h"

namespace brelk {

DataFileLock DataFileLock::Acquire(FileSystem& files, LockRetryGate& gate, const std::string& lockFileName) {
  return DataFileLock(RetryOnLock(gate, [&] { return files.LockExclusive(lockFileName); }));
}

}  // namespace brelk
