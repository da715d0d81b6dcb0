// Crash safety on real files: a child process appends an entry and rebuilds the indexes while
// the parent kills it (SIGKILL) before each file-changing system call in turn, or just after
// letting one start. Whatever the point, BRELK.DAT is whole (old or new) and each index file is
// exactly the old or the new one, and the next start-up's CheckIndex puts all four right and
// leaves neither a temporary nor REINDEX.FLG behind.
#include <gtest/gtest.h>

#include "database/index_files.h"
#include "database/reindex_marker.h"
#include "database_fixture.h"
#include "killed_child.h"
#include "platform/linux/linux_file_system.h"
#include "temp_directory.h"

namespace brelk {
namespace {

using testing::MakeEntry;

using testing::KilledChild;
using testing::KillMode;
using testing::NeverRetry;

// The append and rebuild, run in the child.
KilledChild RunChildAndKillAt(const std::string& dir, int killAt, KillMode mode) {
  return testing::RunChildAndKillAt(dir, killAt, mode, [](LinuxFileSystem& files) {
    CallState state;
    NeverRetry gate;
    BbsDataFile data(files, state, gate);
    BbsEntry added = MakeEntry("Added Last", "555-9999", 35431, 33600);
    data.WithDataLock([&](const DataFileLock& lock) { data.AppendEntry(lock, added); });
    RebuildIndexes(data);
  });
}

TEST(CrashSafety, IndexesAreAlwaysWholeWhereverTheRebuildIsKilled) {
  testing::TempDirectory dir;
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 200; ++i)
    entries.push_back(MakeEntry("BBS " + std::to_string(i * 7919 % 200), "555-" + std::to_string(1000 + i % 50),
                                35000 + i % 40, i % 2 ? 28800 : 14400, static_cast<std::int16_t>(i + 1)));
  const std::string before = testing::EncodeAll(entries);
  BbsEntry added = MakeEntry("Added Last", "555-9999", 35431, 33600, 201);
  const std::string after = before + testing::EncodeAll({added});
  const std::array<std::string, 4> oldIndexes = IndexFileContents(testing::AsBytes(before));
  const std::array<std::string, 4> newIndexes = IndexFileContents(testing::AsBytes(after));

  int killPoints = 0;
  for (KillMode mode : {KillMode::kBeforeStep, KillMode::kDuringStep}) {
    for (int killAt = 0;; ++killAt) {
      dir.Clear();
      dir.Write(kDataFileName, before);
      for (std::size_t k = 0; k < 4; ++k) dir.Write(kIndexFiles[k].fileName, oldIndexes[k]);

      const KilledChild outcome = RunChildAndKillAt(dir.path(), killAt, mode);
      const std::string where = "kill at step " + std::to_string(killAt) + (mode == KillMode::kDuringStep ? " (during)" : "");
      const std::string data = dir.Read(kDataFileName);
      ASSERT_TRUE(data == before || data == after) << where << ": data file of " << data.size() << " bytes";
      for (std::size_t k = 0; k < 4; ++k) {
        const std::string index = dir.Read(kIndexFiles[k].fileName);
        ASSERT_TRUE(index == oldIndexes[k] || index == newIndexes[k])
            << where << ": " << kIndexFiles[k].fileName << " of " << index.size() << " bytes";
      }

      // The next start-up.
      LinuxFileSystem files(dir.path());
      CallState state;
      NeverRetry gate;
      BbsDataFile reopened(files, state, gate);
      CheckIndex(reopened);
      const std::array<std::string, 4> expected = data == before ? oldIndexes : newIndexes;
      for (std::size_t k = 0; k < 4; ++k)
        ASSERT_EQ(dir.Read(kIndexFiles[k].fileName), expected[k]) << where << ", after CheckIndex";
      // A rebuild cut short left REINDEX.FLG, so the check rebuilt and took the temporary away.
      EXPECT_EQ(dir.HiddenFiles(), 0) << where << ", after CheckIndex";
      EXPECT_FALSE(dir.Has(kReindexMarkerFileName)) << where << ", after CheckIndex";

      if (outcome.finished) {
        EXPECT_EQ(data, after);
        EXPECT_EQ(dir.HiddenFiles(), 0) << "a finished rebuild leaves no temporary file";
        EXPECT_GE(outcome.steps, 23)
            << "change count: write; marker: create, fsync-dir; append: write, fsync; each index: create, "
               "write, fsync; each index: rename; fsync-dir; marker: unlink";
        break;
      }
      ++killPoints;
    }
  }
  EXPECT_GE(killPoints, 44);
}

}  // namespace
}  // namespace brelk
