// The stale-index marker's three steps; the lock token in each says who may take them.
#include "database/reindex_marker.h"

namespace brelk {

void MarkIndexesStale(FileSystem& files, const DataFileLock& lock) {
  lock.CountChange();
  files.CreateEmptyIfAbsent(kReindexMarkerFileName);
}

void ClearIndexesStale(FileSystem& files, const DataFileLock&) {
  if (IndexesMarkedStale(files)) files.Remove(kReindexMarkerFileName);
}

bool IndexesMarkedStale(FileSystem& files) { return files.Exists(kReindexMarkerFileName); }

}  // namespace brelk
