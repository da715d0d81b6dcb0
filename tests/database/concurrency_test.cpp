// Several nodes at once on real files: processes that append entries and rebuild the indexes at
// the same time, each under the writer lock with the retry rule, leave a list where no entry is
// lost or doubled, every entry id is distinct, and the indexes are exactly those of the data.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "database/index_files.h"
#include "database_fixture.h"
#include "platform/linux/linux_file_system.h"
#include "temp_directory.h"

namespace brelk {
namespace {

// Another node's lock is waited for by giving up the processor and trying again; the bound only
// stops a broken lock from hanging the test.
class YieldingGate : public LockRetryGate {
 public:
  bool RetryAfterLock() override {
    ++retries;
    ::sched_yield();
    return retries < 50'000'000;
  }
  long retries = 0;
};

constexpr int kNodes = 5;
constexpr int kAddsPerNode = 16;

std::string NameFor(int node, int i) { return "Node " + std::to_string(node) + " entry " + std::to_string(i); }

[[noreturn]] void RunNode(const std::string& dir, int node, int reportFd) {
  LinuxFileSystem files(dir);
  CallState state;
  YieldingGate gate;
  BbsDataFile data(files, state, gate);
  try {
    for (int i = 0; i < kAddsPerNode; ++i) {
      BbsEntry e = testing::MakeEntry(NameFor(node, i), "555-" + std::to_string(node * 100 + i), 35000 + i,
                                      node % 2 ? 28800 : 14400);
      data.WithDataLock([&](const DataFileLock& lock) { data.AppendEntry(lock, e); });
      RebuildIndexes(data);
      if (i % 4 == 0) CheckIndex(data);  // as a node starting up meanwhile would
    }
  } catch (...) {
    ::_exit(2);
  }
  const long retries = gate.retries;
  (void)!::write(reportFd, &retries, sizeof retries);
  ::_exit(0);
}

TEST(Concurrency, NodesAppendingAndRebuildingAtOnceLoseNothing) {
  testing::TempDirectory dir;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) RunNode(dir.path(), node, report[1]);
    nodes.push_back(pid);
  }
  ::close(report[1]);
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node process failed";
  }
  long totalRetries = 0, retries = 0;
  while (::read(report[0], &retries, sizeof retries) == sizeof retries) totalRetries += retries;
  ::close(report[0]);

  const std::string data = dir.Read(kDataFileName);
  ASSERT_EQ(data.size(), kEntrySize * kNodes * kAddsPerNode);
  std::set<std::string> names;
  std::set<int> ids;
  for (std::size_t r = 0; r < data.size() / kEntrySize; ++r) {
    const BbsEntry e = DecodeEntry(testing::AsBytes(data).subspan(r * kEntrySize, kEntrySize));
    names.insert(VisibleText(e.bbsName));
    ids.insert(e.entryId);
  }
  std::set<std::string> expectedNames;
  for (int node = 0; node < kNodes; ++node)
    for (int i = 0; i < kAddsPerNode; ++i) expectedNames.insert(NameFor(node, i));
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kNodes * kAddsPerNode));
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), kNodes * kAddsPerNode);

  const std::array<std::string, 4> expected = IndexFileContents(testing::AsBytes(data));
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(dir.Read(kIndexFiles[k].fileName), expected[k]) << kIndexFiles[k].fileName;
  EXPECT_EQ(dir.HiddenFiles(), 0);
  // Not a requirement, but shows the nodes really did contend for the lock.
  RecordProperty("lock_retries", static_cast<int>(totalRetries));
}

}  // namespace
}  // namespace brelk
