// The node editor's working copy QOVNODE.BAK: made from QOVNODE.DAT on entry, edited record by
// record, and either renamed over QOVNODE.DAT (commit) or deleted (discard).
#pragma once

#include "core/settings_records.h"
#include "platform/file_system.h"

namespace brelk {

class NodeWorkingCopy {
 public:
  explicit NodeWorkingCopy(FileSystem& files) : files_(files) {}

  // Deletes a left-over QOVNODE.BAK and copies the first records of QOVNODE.DAT into a new one:
  // as many as it holds, at most nodeCount. Returns that count (0 when QOVNODE.DAT is missing).
  int Make(int nodeCount);
  NodeSettings Read(int n);
  void Write(int n, const NodeSettings& node);
  // Writes the node being edited, flushes the copy and renames it over QOVNODE.DAT, so there is
  // never a moment without a node file. The result holds only the copied records (and record n).
  void Commit(int n, const NodeSettings& node);
  void Discard();

 private:
  FileSystem& files_;
};

}  // namespace brelk
