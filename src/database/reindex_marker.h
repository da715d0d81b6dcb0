// REINDEX.FLG, beside BRELK.DAT: the index files are stale. Made, durably, under the data lock
// before any change of BRELK.DAT, and removed once a rebuild has put all four index files in
// place, so a writer killed between its data write and its rebuild is caught by the next
// start-up's CheckIndex even when the entry count did not change (an edit).
#pragma once

#include "database/data_file_lock.h"
#include "platform/file_system.h"

namespace brelk {

inline constexpr char kReindexMarkerFileName[] = "REINDEX.FLG";

// Before BRELK.DAT changes: the list's change count in BRELK.LCK is advanced (every copy of the
// list read earlier is then known to be old), and the marker is created when absent and its
// directory synced, so it is on the disk before the change can be. When the marker is there
// already (a rebuild is still owed) it is not written or synced again.
void MarkIndexesStale(FileSystem& files, const DataFileLock&);
// After a rebuild wrote all four index files. A removal lost in a crash costs one rebuild more.
void ClearIndexesStale(FileSystem& files, const DataFileLock&);
bool IndexesMarkedStale(FileSystem& files);

}  // namespace brelk
