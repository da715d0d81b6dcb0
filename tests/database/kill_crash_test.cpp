// Crash safety of a kill on real files: a child runs what the kill screen runs under the lock
// (the whole-file replace of BRELK.DAT through BRELK.NEW, then the index rebuild) on a list of
// 20,000 entries, and the parent kills it (SIGKILL) before or just after a file-changing system
// call. Wherever it stops, BRELK.DAT holds every old record or every record but the deleted one,
// in order and whole; the next kill replaces the BRELK.NEW left behind.
//
// The sweep stops the child at every step but the block writes of BRELK.NEW, and at the first,
// the last and one in 16 of those: a fixed sample, the same on every run. BRELK_KILL_STEPS=all
// stops it at every step, as a change to how the list is written deserves:
//   BRELK_KILL_STEPS=all ctest --test-dir build/sanitize -R KillCrash
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/index_files.h"
#include "database_fixture.h"
#include "killed_child.h"
#include "platform/linux/linux_file_system.h"
#include "temp_directory.h"

namespace brelk {
namespace {

using testing::MakeEntry;

using testing::KillMode;
using testing::NeverRetry;

constexpr int kEntries = 20000;
constexpr std::int16_t kDoomedId = 7321;

// What the kill screen does under the data lock once the caller has confirmed.
void KillEntryById(LinuxFileSystem& files, std::int16_t id) {
  CallState state;
  NeverRetry gate;
  BbsDataFile data(files, state, gate);
  data.WithDataLock([&](const DataFileLock& lock) {
    if (!data.DeleteEntryById(lock, id)) throw std::runtime_error("entry missing");
    RebuildIndexes(data, lock);
  });
}

// Runs the kill in a child stopped at step stopAt. True when the child ran to its end first.
bool RunKillAndStopAt(const std::string& dir, int stopAt, KillMode mode) {
  return testing::RunChildAndKillAt(dir, stopAt, mode, [](LinuxFileSystem& files) { KillEntryById(files, kDoomedId); })
      .finished;
}

// The kill's file steps, in order, from a run to its end.
std::vector<testing::ChildStep> StepsOfTheKill(const std::string& dir) {
  std::vector<testing::ChildStep> steps;
  testing::RunChildAndKillWhen(
      dir,
      [&](const testing::ChildStep& step) {
        steps.push_back(step);
        return false;
      },
      KillMode::kBeforeStep, [](LinuxFileSystem& files) { KillEntryById(files, kDoomedId); });
  return steps;
}

// Whether the sweep stops the child at step n (see the top of this file). The block writes of
// BRELK.NEW are alike: a kill between any two of them leaves what a kill between two others does.
bool Sampled(const std::vector<testing::ChildStep>& steps, int n) {
  const char* every = std::getenv("BRELK_KILL_STEPS");
  if (every != nullptr && std::string(every) == "all") return true;
  const auto block = [&](int i) {
    return i >= 0 && i < static_cast<int>(steps.size()) && steps[static_cast<std::size_t>(i)].name == "write" &&
           steps[static_cast<std::size_t>(i)].path.ends_with(kNewDataFileName);
  };
  return !block(n) || !block(n - 1) || !block(n + 1) || n % 16 == 0;
}

TEST(KillCrashSafety, DataFileIsOldOrNewWhereverTheKillStops) {
  testing::TempDirectory dir;
  std::vector<BbsEntry> entries;
  for (int i = 0; i < kEntries; ++i)
    entries.push_back(MakeEntry("BBS " + std::to_string(i * 7919 % kEntries), "555-" + std::to_string(i), 35000 + i % 400,
                                i % 2 ? 28800 : 14400, static_cast<std::int16_t>(i + 1)));
  const std::string before = testing::EncodeAll(entries);
  const std::size_t doomedAt = static_cast<std::size_t>(kDoomedId - 1) * kEntrySize;
  const std::string after = before.substr(0, doomedAt) + before.substr(doomedAt + kEntrySize);
  dir.Write(kDataFileName, before);
  const std::vector<testing::ChildStep> kill = StepsOfTheKill(dir.path());
  const int totalSteps = static_cast<int>(kill.size());

  // stops counts the sweep's stop points, those this run's sample passes over included.
  int stops = 0, oldSeen = 0, newSeen = 0;
  for (KillMode mode : {KillMode::kBeforeStep, KillMode::kDuringStep}) {
    for (int stopAt = 0;; ++stopAt) {
      // Letting a step start before the kill differs from stopping before the next one only at
      // the flushes and renames, which come last: should the kill ever take many more steps than
      // its thirty or so, every eighth of the early ones is enough there.
      if (mode == KillMode::kDuringStep && stopAt % 8 != 0 && stopAt < totalSteps - 30) continue;
      if (stopAt < totalSteps && !Sampled(kill, stopAt)) {
        ++stops;
        continue;
      }
      dir.Clear();
      dir.Write(kDataFileName, before);
      const bool finished = RunKillAndStopAt(dir.path(), stopAt, mode);
      const std::string where = "stop at step " + std::to_string(stopAt) + (mode == KillMode::kDuringStep ? " (during)" : "");
      const std::string data = dir.Read(kDataFileName);
      // Compared whole: every record in its place, none cut short.
      ASSERT_TRUE(data == before || data == after) << where << ": data file of " << data.size() << " bytes";
      (data == before ? oldSeen : newSeen)++;
      if (finished) {
        EXPECT_EQ(data, after);
        EXPECT_FALSE(dir.Has(kNewDataFileName));
        break;
      }
      ++stops;
    }
  }
  // Both outcomes occur: the stops fall before and after the rename.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  // Every step is a stop in both modes: the change count, BRELK.NEW's create, one write per
  // piece of the list and its sync, the marker, the rename, the four index files and the rest.
  EXPECT_GE(stops, 2 * (totalSteps - 1));
  EXPECT_GE(totalSteps, 20);
  RecordProperty("stop_points", stops);
}

TEST(KillCrashSafety, LeftOverNewFileIsReplaced) {
  testing::TempDirectory dir;
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back(MakeEntry("BBS " + std::to_string(i), "555-" + std::to_string(i), 35000, 2400,
                                static_cast<std::int16_t>(i + 1)));
  dir.Write(kDataFileName, testing::EncodeAll(entries));
  dir.Write(kNewDataFileName, std::string(10 * kEntrySize + 17, 'x'));
  LinuxFileSystem files(dir.path());
  KillEntryById(files, 3);
  entries.erase(entries.begin() + 2);
  EXPECT_EQ(dir.Read(kDataFileName), testing::EncodeAll(entries));
  EXPECT_FALSE(dir.Has(kNewDataFileName));
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(dir.Read(kIndexFiles[k].fileName), IndexFileContents(testing::AsBytes(dir.Read(kDataFileName)))[k]);
}

}  // namespace
}  // namespace brelk
