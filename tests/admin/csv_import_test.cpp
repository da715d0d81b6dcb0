// Import rules that need a big or shared list: the 32,767-entry limit, fresh ids above the
// highest, a partial last record refused, and an import that waits for a door on another node
// adding an entry under the lock, both kept.
#include "admin/csv_import.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../database/database_fixture.h"
#include "../database/temp_directory.h"
#include "database/index_files.h"
#include "platform/linux/linux_file_system.h"

extern char** environ;

namespace brelk::admin {
namespace {

using testing::MakeEntry;
using testing::MemoryDatabase;

const char kHeader[] = "bbs_name,location,sysop,software,node1_phone,max_baud\n";

std::string Rows(int first, int count) {
  std::string out = kHeader;
  for (int i = first; i < first + count; ++i)
    out += "Board " + std::to_string(i) + ",Here,Me,Maximus,555-" + std::to_string(10000 + i) + ",14400\n";
  return out;
}

TEST(CsvImportTest, StopsAtTheListLimit) {
  MemoryDatabase db;
  std::vector<BbsEntry> many;
  for (int i = 0; i < kMaxEntries - 1; ++i)
    many.push_back(MakeEntry("B" + std::to_string(i), "P" + std::to_string(i), 35000, 2400, static_cast<std::int16_t>(i + 1)));
  db.Store(many);
  const ImportResult result = ImportCsv(db.data, Rows(1, 2), {"Sysop", 35000}, false);
  EXPECT_EQ(result.added, 1u);
  ASSERT_EQ(result.refused.size(), 1u);
  EXPECT_EQ(result.refused[0].line, 3u);
  EXPECT_NE(result.refused[0].reason.find("32767"), std::string::npos);
  EXPECT_EQ(db.data.RecordCount(), kMaxEntries);
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(kMaxEntries).entryId, kMaxEntries);
}

TEST(CsvImportTest, IdsFollowTheHighestAndOneRebuildWritesTheIndexes) {
  MemoryDatabase db;
  db.Store({MakeEntry("Old", "555-0001", 35000, 2400, 40)});
  const int replacesBefore = db.files.counts["replace"];
  const ImportResult result = ImportCsv(db.data, Rows(1, 3), {"Sysop", 35000}, false);
  EXPECT_EQ(result.added, 3u);
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(2).entryId, 41);
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(4).entryId, 43);
  EXPECT_EQ(VisibleText(db.data.ReadEntryKeepingLabel(4).enteredBy), "Sysop");
  EXPECT_EQ(db.files.counts["replace"] - replacesBefore, 4);  // four index files, once
  const std::string& dat = db.files.files[kDataFileName];
  EXPECT_EQ(db.files.files[kNamesIndexFileName], IndexFileContents(testing::AsBytes(dat))[0]);
}

TEST(CsvImportTest, APartialLastRecordRefusesTheFile) {
  MemoryDatabase db;
  db.Store({MakeEntry("Old")});
  db.files.files[kDataFileName] += "xyz";
  const std::string before = db.files.files[kDataFileName];
  const ImportResult result = ImportCsv(db.data, Rows(1, 1), {"Sysop", 35000}, false);
  EXPECT_NE(result.fileError.find("repair"), std::string::npos);
  EXPECT_EQ(result.added, 0u);
  EXPECT_EQ(db.files.files[kDataFileName], before);
}

// brelk-admin is built beside brelk, whose path the test run is given.
std::string AdminBinary() {
  const std::string door = std::getenv("BRELK_BINARY") ? std::getenv("BRELK_BINARY") : "brelk";
  return door.substr(0, door.rfind('/') + 1) + "brelk-admin";
}

TEST(CsvImportTest, AnImportWaitsForADoorAddingOnAnotherNode) {
  testing::TempDirectory dir;
  dir.Write("in.csv", Rows(1, 2));
  LinuxFileSystem files(dir.path());
  CallState state;
  testing::CountingGate gate;
  BbsDataFile data(files, state, gate);

  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);
  pid_t child = 0;
  {
    const DataFileLock lock = data.LockData();  // the door, mid-add
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    const std::string binary = AdminBinary(), dirArg = dir.path(), csv = dir.File("in.csv");
    std::vector<std::string> args{binary, "--dir", dirArg, "import", csv};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // The import says it waits for the lock before it has read anything.
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(errPipe[0], &c, 1) == 1) said += c;
    ASSERT_NE(said.find("waiting for BRELK.LCK"), std::string::npos) << said;
    BbsEntry door = MakeEntry("Door Board", "555-0900");
    EXPECT_EQ(data.AppendEntry(lock, door), 1);
    RebuildIndexes(data, lock);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(errPipe[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(data.RecordCount(), 3);
  EXPECT_EQ(VisibleText(data.ReadEntryKeepingLabel(1).bbsName), "Door Board");
  EXPECT_EQ(data.ReadEntryKeepingLabel(1).entryId, 1);
  EXPECT_EQ(VisibleText(data.ReadEntryKeepingLabel(2).bbsName), "Board 1");
  EXPECT_EQ(data.ReadEntryKeepingLabel(3).entryId, 3);
  const std::string dat = dir.Read(kDataFileName);
  EXPECT_EQ(dir.Read(kNamesIndexFileName), IndexFileContents(testing::AsBytes(dat))[0]);
}

}  // namespace
}  // namespace brelk::admin
