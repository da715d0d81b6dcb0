// What a door killed part-way leaves in the door directory, on real files: ReplaceWhole's hidden
// temporaries (beside the index files and beside a list file elsewhere), the kill's BRELK.NEW, and
// REINDEX.FLG. A child is stopped at a step chosen by its name and count and SIGKILLed; the next
// writer's own work removes what it left, never a file of a live process, and the next
// start-up's CheckIndex rebuilds what the marker says is stale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "browse/list_file.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"
#include "database_fixture.h"
#include "killed_child.h"
#include "platform/linux/linux_file_system.h"
#include "temp_directory.h"

namespace brelk {
namespace {

using testing::KilledChild;
using testing::KillMode;
using testing::MakeEntry;
using testing::NeverRetry;
using testing::NthStep;

// One node's view of the door directory.
struct Node {
  explicit Node(LinuxFileSystem& fs) : files(fs) {}
  LinuxFileSystem& files;
  CallState state;
  NeverRetry gate;
  BbsDataFile data{files, state, gate};
};

std::vector<BbsEntry> Entries(int n) {
  std::vector<BbsEntry> entries;
  for (int i = 0; i < n; ++i)
    entries.push_back(MakeEntry("BBS " + std::to_string(i * 37 % n), "555-" + std::to_string(1000 + i), 35000 + i % 9,
                                i % 2 ? 28800 : 14400, static_cast<std::int16_t>(i + 1)));
  return entries;
}

void WriteIndexesFor(const testing::TempDirectory& dir, const std::string& data) {
  const std::array<std::string, 4> indexes = IndexFileContents(testing::AsBytes(data));
  for (std::size_t k = 0; k < 4; ++k) dir.Write(kIndexFiles[k].fileName, indexes[k]);
}

void ExpectIndexesOf(const testing::TempDirectory& dir, const std::string& where) {
  const std::array<std::string, 4> expected = IndexFileContents(testing::AsBytes(dir.Read(kDataFileName)));
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(dir.Read(kIndexFiles[k].fileName), expected[k]) << where << ": " << kIndexFiles[k].fileName;
}

// What the add, edit and kill screens run under the lock once the caller has confirmed: the
// change of BRELK.DAT, then the rebuild.
void AddEntry(Node& node) {
  node.data.WithDataLock([&](const DataFileLock& lock) {
    BbsEntry added = MakeEntry("Added", "555-9999", 35431, 33600);
    node.data.AppendEntry(lock, added);
    RebuildIndexes(node.data, lock);
  });
}
void EditEntry(Node& node) {
  node.data.WithDataLock([&](const DataFileLock& lock) {
    // A newer date and the same name: NAMES.NDX keeps its length, UPDAT.NDX changes.
    BbsEntry edited = node.data.ReadEntryKeepingLabel(10);
    edited.updated = 36000;
    if (!node.data.RewriteEntryIfSame(lock, 10, edited.entryId, edited)) throw std::runtime_error("entry moved");
    RebuildIndexes(node.data, lock);
  });
}
void KillEntry(Node& node) {
  node.data.WithDataLock([&](const DataFileLock& lock) {
    if (!node.data.DeleteEntryById(lock, 7)) throw std::runtime_error("entry missing");
    RebuildIndexes(node.data, lock);
  });
}
void Rebuild(Node& node) { RebuildIndexes(node.data); }

using Work = void (*)(Node&);

KilledChild RunAndKill(const testing::TempDirectory& dir, testing::KillPoint at, Work work) {
  return testing::RunChildAndKillWhen(dir.path(), std::move(at), KillMode::kBeforeStep, [work](LinuxFileSystem& fs) {
    Node node(fs);
    work(node);
  });
}

TEST(LeftOverFiles, TheNextWriterRemovesWhatAKilledRebuildOrKillLeft) {
  testing::TempDirectory dir;
  const std::string before = testing::EncodeAll(Entries(200));
  struct Case {
    const char* what;
    Work work;
    const char* step;      // the child is killed just before this step ...
    const char* pathPart;  // ... on the first path holding this
    // The file it leaves: the child's temporary of this base name, its n-th (the rebuild
    // writes PHONE, MBAUD, UPDAT, NAMES in turn), or BRELK.NEW.
    const char* temporaryOf;
    std::uint64_t n;
  } cases[] = {
      {"rebuild, PHONE.NDX's temporary just created", Rebuild, "write", "/.PHONE.NDX.", "PHONE.NDX", 0},
      {"rebuild, PHONE.NDX's temporary written", Rebuild, "rename", "/.PHONE.NDX.", "PHONE.NDX", 0},
      {"rebuild, NAMES.NDX's temporary written", Rebuild, "rename", "/.NAMES.NDX.", "NAMES.NDX", 3},
      {"kill, BRELK.NEW written", KillEntry, "rename", "/BRELK.NEW", nullptr, 0},
      {"kill, its rebuild's UPDAT.NDX temporary written", KillEntry, "rename", "/.UPDAT.NDX.", "UPDAT.NDX", 2},
  };
  for (const Case& c : cases) {
    dir.Clear();
    dir.Write(kDataFileName, before);
    WriteIndexesFor(dir, before);
    const KilledChild child = RunAndKill(dir, NthStep(c.step, c.pathPart), c.work);
    ASSERT_FALSE(child.finished) << c.what;
    const std::string leftOver =
        c.temporaryOf ? ReplaceWholeTemporaryName(c.temporaryOf, child.pid, c.n) : std::string(kNewDataFileName);
    ASSERT_TRUE(dir.Has(leftOver)) << c.what << ": " << leftOver;
    if (!c.temporaryOf) {
      EXPECT_EQ(dir.Read(kNewDataFileName).size(), 199 * kEntrySize) << c.what;
    }

    LinuxFileSystem files(dir.path());
    Node next(files);
    AddEntry(next);
    EXPECT_FALSE(dir.Has(leftOver)) << c.what;
    EXPECT_EQ(dir.HiddenFiles(), 0) << c.what;
    EXPECT_FALSE(dir.Has(kReindexMarkerFileName)) << c.what;
    EXPECT_EQ(dir.Read(kDataFileName).size() % kEntrySize, 0u) << c.what;
    ExpectIndexesOf(dir, c.what);
  }
}

TEST(LeftOverFiles, TheNextListWriteRemovesWhatAKilledOneLeftInItsDirectory) {
  testing::TempDirectory door, area;
  door.Write(kDataFileName, testing::EncodeAll(Entries(50)));
  WriteIndexesFor(door, door.Read(kDataFileName));
  const std::string list = area.File("BBSLIST.ANS");
  const KilledChild child = testing::RunChildAndKillWhen(
      door.path(), NthStep("rename", "/.BBSLIST.ANS."), KillMode::kBeforeStep, [&](LinuxFileSystem& fs) {
        Node node(fs);
        WriteListFile(node.data, list, ListKind::kAnsi, 1, "");
      });
  ASSERT_FALSE(child.finished);
  const std::string leftOver = ReplaceWholeTemporaryName("BBSLIST.ANS", child.pid, 0);
  ASSERT_TRUE(area.Has(leftOver));

  // A rebuild leaves the list's directory alone; the next list write tidies it.
  LinuxFileSystem files(door.path());
  Node next(files);
  RebuildIndexes(next.data);
  EXPECT_TRUE(area.Has(leftOver));
  WriteListFile(next.data, list, ListKind::kAnsi, 1, "");
  EXPECT_FALSE(area.Has(leftOver));
  EXPECT_EQ(area.HiddenFiles(), 0);
  EXPECT_EQ(area.Read("BBSLIST.ANS"), ListFileBytes(next.data, ListKind::kAnsi, 1, ""));
}

TEST(LeftOverFiles, ATemporaryOfALiveProcessIsNeverRemoved) {
  testing::TempDirectory door, area;
  door.Write(kDataFileName, testing::EncodeAll(Entries(20)));
  const testing::SleepingChild sleeper;
  const pid_t gone = testing::GonePid();
  const pid_t live[] = {::getpid(), sleeper.pid(), 1};
  std::vector<std::string> kept, stale;
  for (const IndexFileKind& kind : kIndexFiles) {
    for (pid_t pid : live) kept.push_back(door.File(ReplaceWholeTemporaryName(kind.fileName, pid, 3)));
    stale.push_back(door.File(ReplaceWholeTemporaryName(kind.fileName, gone, 0)));
  }
  for (pid_t pid : live) kept.push_back(area.File(ReplaceWholeTemporaryName("LIST.TXT", pid, 0)));
  stale.push_back(area.File(ReplaceWholeTemporaryName("LIST.TXT", gone, 0)));
  // Names of another shape are no one's temporaries, whatever their numbers.
  kept.push_back(door.File(".NAMES.NDX.12x.1.tmp"));
  kept.push_back(door.File(".NAMES.NDX.tmp"));
  for (const std::string& path : kept) std::ofstream(path) << "a live writer's";
  for (const std::string& path : stale) std::ofstream(path) << "a killed writer's";

  LinuxFileSystem files(door.path());
  Node node(files);
  AddEntry(node);
  WriteListFile(node.data, area.File("LIST.TXT"), ListKind::kPlain, 1, "");
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST(LeftOverFiles, AWriterKilledBeforeItsRebuildLeavesTheMarkerForTheNextStartUp) {
  testing::TempDirectory dir;
  const std::string before = testing::EncodeAll(Entries(50));
  struct Case {
    const char* what;
    Work work;
    std::size_t entriesAfter;
  } cases[] = {
      {"edit", EditEntry, 50},
      {"add", AddEntry, 51},
      {"kill", KillEntry, 49},
  };
  for (const Case& c : cases) {
    dir.Clear();
    dir.Write(kDataFileName, before);
    WriteIndexesFor(dir, before);
    // The rebuild's first file change is the create of PHONE.NDX's temporary.
    const KilledChild child = RunAndKill(dir, NthStep("create", "/.PHONE.NDX."), c.work);
    ASSERT_FALSE(child.finished) << c.what;
    const std::string data = dir.Read(kDataFileName);
    ASSERT_EQ(data.size(), c.entriesAfter * kEntrySize) << c.what << ": the data change was made";
    ASSERT_NE(data, before) << c.what;
    EXPECT_TRUE(dir.Has(kReindexMarkerFileName)) << c.what;
    if (c.entriesAfter == 50) {
      // What the entry count alone never shows: NAMES.NDX is as long as it should be, UPDAT.NDX
      // is out of date.
      EXPECT_EQ(dir.Read(kNamesIndexFileName).size(), 100u);
      EXPECT_NE(dir.Read(kUpdatedIndexFileName), IndexFileContents(testing::AsBytes(data))[2]);
    }

    LinuxFileSystem files(dir.path());
    Node startUp(files);
    CheckIndex(startUp.data);
    ExpectIndexesOf(dir, c.what);
    EXPECT_FALSE(dir.Has(kReindexMarkerFileName)) << c.what;
  }
}

TEST(LeftOverFiles, TheMarkerCostsOneDirectorySyncAndNoneWhenItIsThere) {
  testing::TempDirectory dir;
  dir.Write(kDataFileName, testing::EncodeAll(Entries(3)));
  LinuxFileSystem files(dir.path());
  Node node(files);
  std::vector<std::string> steps;
  files.beforeStep = [&](const char* step, const std::string& path) {
    steps.push_back(std::string(step) + " " + std::filesystem::path(path).filename().string());
  };
  BbsEntry entry = MakeEntry("Added");
  const auto append = [&] { node.data.WithDataLock([&](const DataFileLock& lock) { node.data.AppendEntry(lock, entry); }); };
  const std::string dirName = std::filesystem::path(dir.path()).filename().string();
  // The change count in BRELK.LCK is written every time, and never synced.
  append();
  EXPECT_EQ(steps, (std::vector<std::string>{"write BRELK.LCK", "create REINDEX.FLG", "fsync-dir " + dirName,
                                             "write BRELK.DAT", "fsync BRELK.DAT"}));
  steps.clear();
  append();  // the rebuild is still owed: the marker stands
  EXPECT_EQ(steps, (std::vector<std::string>{"write BRELK.LCK", "write BRELK.DAT", "fsync BRELK.DAT"}));
}

}  // namespace
}  // namespace brelk
