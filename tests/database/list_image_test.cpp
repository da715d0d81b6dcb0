// The copy of the list a node keeps between its locked operations (BbsDataFile::Contents): after
// every change, whichever node made it and whichever way (a rewrite in place at the same length,
// an append, a kill's whole-file replace, a file another program put there), the next look under
// the lock sees the file as it is on the disk, and the indexes a change leaves are those of the
// file. Two nodes on one directory of real files, taking turns.
#include <gtest/gtest.h>

#include <functional>

#include "database/index_files.h"
#include "database_fixture.h"
#include "platform/linux/linux_file_system.h"
#include "temp_directory.h"

namespace brelk {
namespace {

using testing::MakeEntry;

struct Node {
  explicit Node(const std::string& dir) : files(dir) {}
  LinuxFileSystem files;
  CallState state;
  testing::CountingGate gate;
  BbsDataFile data{files, state, gate};
};

// Every record the node sees under the lock, as one string of bytes, and its record count.
std::string SeenUnderLock(BbsDataFile& data) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    std::string seen;
    data.ForEachRecord([&](std::int32_t, codec::Bytes rec) { seen.append(rec.begin(), rec.end()); });
    EXPECT_EQ(data.Contents(lock)->RecordCount() * static_cast<std::int64_t>(kEntrySize),
              static_cast<std::int64_t>(seen.size()));
    return seen;
  });
}

std::int16_t IdAt(const std::string& dat, std::int32_t r) {
  return codec::GetInt16(testing::AsBytes(dat), static_cast<std::size_t>(r - 1) * kEntrySize);
}

TEST(ListImage, EachNodeSeesEveryChangeAtItsNextLook) {
  testing::TempDirectory dir;
  Node a(dir.path()), b(dir.path());
  std::vector<BbsEntry> start;
  for (int i = 0; i < 600; ++i)
    start.push_back(MakeEntry("Board " + std::to_string((i * 37) % 600), "555-" + std::to_string(1000 + i), 35000 + i % 9,
                              i % 2 ? 2400 : 28800, static_cast<std::int16_t>(i + 1)));
  {
    std::ofstream out(dir.File(kDataFileName), std::ios::binary);
    out << testing::EncodeAll(start);
  }
  RebuildIndexes(a.data);

  // Each change is made by one node through the door's own paths (with the rebuild started before
  // the write, as a save does), or behind both nodes' backs.
  using Change = std::function<void()>;
  const auto through = [](Node& node, const std::function<void(const DataFileLock&, BbsDataFile::BeforeWrite)>& write) {
    return [&node, write] {
      node.data.WithDataLock([&](const DataFileLock& lock) {
        IndexRebuild rebuild(node.data, lock);
        write(lock, rebuild.Starter());
        rebuild.Finish();
      });
    };
  };
  const auto rename = [](Node& node, std::int32_t r, const std::string& name) {
    return [&node, r, name](const DataFileLock& lock, const BbsDataFile::BeforeWrite& starter) {
      BbsEntry e = node.data.GetBBS(r);
      e.bbsName = name;
      ASSERT_TRUE(node.data.RewriteEntryIfSame(lock, r, e.entryId, e, starter));
    };
  };
  const auto add = [](Node& node, const std::string& name) {
    return [&node, name](const DataFileLock& lock, const BbsDataFile::BeforeWrite& starter) {
      BbsEntry e = MakeEntry(name, "555-9" + std::to_string(name.size()));
      node.data.AppendEntry(lock, e, starter);
    };
  };
  const auto kill = [&dir](Node& node, std::int32_t r) {
    return [&node, &dir, r](const DataFileLock& lock, const BbsDataFile::BeforeWrite& starter) {
      ASSERT_TRUE(node.data.DeleteEntryById(lock, IdAt(dir.Read(kDataFileName), r), r, starter));
    };
  };
  const struct {
    const char* what;
    Change change;
  } steps[] = {
      {"a renames record 5 in place", through(a, rename(a, 5, "Aardvark"))},
      {"b renames record 5 again, the same length", through(b, rename(b, 5, "Aardwolf"))},
      {"a renames it back, in the same second", through(a, rename(a, 5, "Aardvark"))},
      {"b adds an entry", through(b, add(b, "Newcomer"))},
      {"a kills record 1", through(a, kill(a, 1))},
      {"a kills the last record", through(a, kill(a, 600))},
      {"b renames the first record", through(b, rename(b, 1, "Zymurgy"))},
      {"another program puts a shorter list in place",
       [&] {
         const std::string dat = dir.Read(kDataFileName).substr(0, 200 * kEntrySize);
         std::ofstream(dir.File(kDataFileName + std::string(".tmp")), std::ios::binary) << dat;
         std::filesystem::rename(dir.File(kDataFileName + std::string(".tmp")), dir.File(kDataFileName));
       }},
      {"a adds an entry to it", through(a, add(a, "After The Swap"))},
      {"b kills record 100", through(b, kill(b, 100))},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Both nodes have looked since the last change, so each holds a copy to be proved old.
    SeenUnderLock(a.data);
    SeenUnderLock(b.data);
    step.change();
    const std::string onDisk = dir.Read(kDataFileName);
    EXPECT_EQ(SeenUnderLock(a.data), onDisk);
    EXPECT_EQ(SeenUnderLock(b.data), onDisk);
    if (std::string(step.what).rfind("another program", 0) == 0) continue;
    const std::array<std::string, 4> expected = IndexFileContents(testing::AsBytes(onDisk));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(dir.Read(kIndexFiles[k].fileName), expected[k]) << kIndexFiles[k].fileName;
  }
}

}  // namespace
}  // namespace brelk
