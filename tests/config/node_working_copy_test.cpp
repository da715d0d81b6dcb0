// The node editor's working copy: what is copied, what a commit leaves, and that a failed commit
// never leaves the door without its node file.
#include "config/node_working_copy.h"

#include <gtest/gtest.h>

#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "platform/fake/memory_file_system.h"
#include "core/run_time_error.h"

namespace brelk {
namespace {

NodeSettings NodeFor(const std::string& path, std::int16_t port) {
  NodeSettings n;
  n.dropFilePath = path;
  n.comPort = port;
  return n;
}

std::string Bytes(const NodeSettings& n) {
  const auto rec = EncodeNodeSettings(n);
  return std::string(rec.begin(), rec.end());
}

struct WorkingCopy : ::testing::Test {
  MemoryFileSystem fs;
  NodeWorkingCopy copy{fs};
  std::string four = Bytes(NodeFor("/n1/", 1)) + Bytes(NodeFor("/n2/", 2)) + Bytes(NodeFor("/n3/", 3)) +
                     Bytes(NodeFor("/n4/", 4));

  std::string& Dat() { return fs.files[kNodeSettingsFile]; }
  bool HasBak() const { return fs.files.count(kNodeWorkingCopyFile) != 0; }
};

TEST_F(WorkingCopy, CopiesAtMostNodeCountRecordsAndDropsALeftOverCopy) {
  Dat() = four;
  fs.files[kNodeWorkingCopyFile] = "left over from an interrupted edit";
  EXPECT_EQ(copy.Make(2), 2);
  EXPECT_EQ(fs.files[kNodeWorkingCopyFile], four.substr(0, 316));
  EXPECT_EQ(copy.Make(9), 4);
  EXPECT_EQ(fs.files[kNodeWorkingCopyFile], four);
}

TEST_F(WorkingCopy, MissingNodeFileOrNodeCountZeroCopiesNothing) {
  fs.files[kNodeWorkingCopyFile] = "stale";
  EXPECT_EQ(copy.Make(3), 0);
  EXPECT_FALSE(HasBak());
  Dat() = four;
  EXPECT_EQ(copy.Make(0), 0);
  EXPECT_EQ(copy.Make(-3), 0);
  EXPECT_FALSE(HasBak());
}

TEST_F(WorkingCopy, EditsReachTheNodeFileOnlyThroughTheCommit) {
  Dat() = four;
  ASSERT_EQ(copy.Make(4), 4);
  copy.Write(2, NodeFor("/changed/", 9));
  EXPECT_EQ(Dat(), four);
  EXPECT_EQ(FieldText(copy.Read(2).dropFilePath), "/changed/");
  copy.Commit(3, NodeFor("/three/", 33));
  EXPECT_FALSE(HasBak());
  EXPECT_EQ(CountNodeRecords(fs), 4);
  EXPECT_EQ(LoadNodeSettings(fs, 2).comPort, 9);
  EXPECT_EQ(LoadNodeSettings(fs, 3).comPort, 33);
  EXPECT_EQ(Dat().substr(0, 158), four.substr(0, 158));
}

TEST_F(WorkingCopy, CommitTrimsTheNodeFileToTheNodeCount) {
  Dat() = four;
  ASSERT_EQ(copy.Make(2), 2);
  copy.Commit(1, copy.Read(1));
  EXPECT_EQ(Dat(), four.substr(0, 316));
}

TEST_F(WorkingCopy, WithNothingCopiedTheCommitLeavesOnlyTheEditedRecord) {
  Dat() = four;
  ASSERT_EQ(copy.Make(0), 0);
  const NodeSettings edited = NodeFor("/only/", 5);
  copy.Commit(1, edited);
  EXPECT_EQ(Dat(), Bytes(edited));
}

TEST_F(WorkingCopy, DiscardLeavesTheNodeFileUntouched) {
  Dat() = four;
  ASSERT_EQ(copy.Make(4), 4);
  copy.Write(1, NodeFor("/gone/", 1));
  copy.Discard();
  EXPECT_FALSE(HasBak());
  EXPECT_EQ(Dat(), four);
}

TEST_F(WorkingCopy, FailedCommitKeepsTheOldNodeFile) {
  Dat() = four;
  ASSERT_EQ(copy.Make(4), 4);
  for (const char* failing : {"sync", "rename"}) {
    fs.beforeOp = [&](const std::string& op, const std::string&) {
      if (op == failing) throw RunTimeError(err::kDiskFull, "injected");
    };
    EXPECT_THROW(copy.Commit(1, NodeFor("/new/", 1)), RunTimeError) << failing;
    fs.beforeOp = nullptr;
    EXPECT_EQ(Dat(), four) << failing;
  }
  // The syncs and the rename happen in that order: the data is on disk before it replaces the file.
  std::vector<std::string> ops;
  fs.beforeOp = [&](const std::string& op, const std::string&) { ops.push_back(op); };
  copy.Commit(1, NodeFor("/new/", 1));
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[ops.size() - 2], "sync");
  EXPECT_EQ(ops.back(), "rename");
}

}  // namespace
}  // namespace brelk
