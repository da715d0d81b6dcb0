// QOVNODE.BAK as a working copy of QOVNODE.DAT.
#include "config/node_working_copy.h"

#include <algorithm>

#include "config/settings_files.h"

namespace brelk {

int NodeWorkingCopy::Make(int nodeCount) {
  Discard();
  if (!files_.Exists(kNodeSettingsFile)) return 0;
  const int count = std::max(0, std::min(CountNodeRecords(files_), nodeCount));
  if (count == 0) return 0;
  auto from = files_.Open(kNodeSettingsFile, OpenMode::kRead);
  auto to = files_.Open(kNodeWorkingCopyFile, OpenMode::kCreateTruncate);
  for (int n = 1; n <= count; ++n) WriteNodeRecord(*to, n, ReadNodeRecord(*from, n));
  return count;
}

NodeSettings NodeWorkingCopy::Read(int n) { return LoadNodeSettings(files_, n, kNodeWorkingCopyFile); }

void NodeWorkingCopy::Write(int n, const NodeSettings& node) {
  auto file = files_.Open(kNodeWorkingCopyFile, OpenMode::kReadWrite);
  WriteNodeRecord(*file, n, node);
}

void NodeWorkingCopy::Commit(int n, const NodeSettings& node) {
  {
    auto file = files_.Open(kNodeWorkingCopyFile, OpenMode::kReadWrite);
    WriteNodeRecord(*file, n, node);
    file->Sync();
  }
  files_.Rename(kNodeWorkingCopyFile, kNodeSettingsFile);
}

void NodeWorkingCopy::Discard() {
  if (files_.Exists(kNodeWorkingCopyFile)) files_.Remove(kNodeWorkingCopyFile);
}

}  // namespace brelk
