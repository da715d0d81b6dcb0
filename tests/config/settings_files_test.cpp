// Loading, saving and counting the settings files, and growing the node file to the node count.
#include "config/settings_files.h"

#include <gtest/gtest.h>

#include "config/settings_codec.h"
#include "platform/fake/memory_file_system.h"
#include "core/run_time_error.h"

namespace brelk {
namespace {

std::string NodeBytes(const std::string& path, std::int16_t port) {
  NodeSettings n;
  n.dropFilePath = path;
  n.comPort = port;
  const auto rec = EncodeNodeSettings(n);
  return std::string(rec.begin(), rec.end());
}

struct SettingsFiles : ::testing::Test {
  MemoryFileSystem fs;
  std::string& Node() { return fs.files[kNodeSettingsFile]; }
};

TEST_F(SettingsFiles, CountsOnlyWholeNodeRecords) {
  EXPECT_EQ(CountNodeRecords(fs), 0);  // no file
  Node() = std::string(158 * 3, '\0');
  EXPECT_EQ(CountNodeRecords(fs), 3);
  Node() += std::string(157, 'x');
  EXPECT_EQ(CountNodeRecords(fs), 3);
  Node() = "short";
  EXPECT_EQ(CountNodeRecords(fs), 0);
}

TEST_F(SettingsFiles, LoadsTheNumberedNodeRecord) {
  Node() = NodeBytes("/bbs/node1/", 1) + NodeBytes("/bbs/node2/", 2);
  const NodeSettings n = LoadNodeSettings(fs, 2);
  EXPECT_EQ(FieldText(n.dropFilePath), "/bbs/node2/");
  EXPECT_EQ(n.comPort, 2);
}

TEST_F(SettingsFiles, NodeNumberBelowOneIsABadRecordNumber) {
  Node() = NodeBytes("/bbs/node1/", 1);
  for (int n : {0, -1, -32768}) {
    try {
      LoadNodeSettings(fs, n);
      FAIL() << "node " << n << " was read";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::kBadRecordNumber);
    }
  }
}

TEST_F(SettingsFiles, SavesAndLoadsRecordOneKeepingWhatFollowsIt) {
  ProgramSettings s;
  s.boardName = "Harbour";
  s.nodeCount = 2;
  SaveProgramSettings(fs, s);
  ASSERT_EQ(fs.files[kProgramSettingsFile].size(), 540u);
  fs.files[kProgramSettingsFile] += "tail";
  s.nodeCount = 3;
  SaveProgramSettings(fs, s);
  EXPECT_EQ(fs.files[kProgramSettingsFile].size(), 544u);
  const ProgramSettings back = LoadProgramSettings(fs);
  EXPECT_EQ(FieldText(back.boardName), "Harbour");
  EXPECT_EQ(back.nodeCount, 3);
}

TEST_F(SettingsFiles, ShortOrEmptyProgramSettingsFileLoadsAsZero) {
  fs.files[kProgramSettingsFile] = "";
  EXPECT_EQ(LoadProgramSettings(fs).nodeCount, 0);
  fs.files[kProgramSettingsFile] = std::string(100, 'A') + "\x05";
  const ProgramSettings s = LoadProgramSettings(fs);
  EXPECT_EQ(s.nodeCount, 5);
  EXPECT_EQ(FieldText(s.dropFileName), "");
}

TEST_F(SettingsFiles, GrowsTheNodeFileWithZeroRecordsUpToTheNodeCount) {
  const std::string two = NodeBytes("/bbs/node1/", 1) + NodeBytes("/bbs/node2/", 2);
  Node() = two;
  GrowNodeFile(fs, 4);
  ASSERT_EQ(Node().size(), 632u);
  EXPECT_EQ(Node().substr(0, 316), two);
  EXPECT_EQ(Node().substr(316), std::string(316, '\0'));
}

TEST_F(SettingsFiles, CreatesAMissingNodeFile) {
  GrowNodeFile(fs, 3);
  EXPECT_EQ(Node(), std::string(3 * 158, '\0'));
}

TEST_F(SettingsFiles, NeverShrinksTheNodeFile) {
  const std::string four(4 * 158, '\x01');
  for (int count : {2, 0, -5}) {
    Node() = four;
    GrowNodeFile(fs, count);
    EXPECT_EQ(Node(), four);
  }
  fs.files.erase(kNodeSettingsFile);
  GrowNodeFile(fs, 0);
  EXPECT_FALSE(fs.files.count(kNodeSettingsFile));
}

TEST_F(SettingsFiles, GrowingOverAPartRecordReplacesIt) {
  Node() = NodeBytes("/bbs/node1/", 1) + "partial";
  GrowNodeFile(fs, 2);
  ASSERT_EQ(Node().size(), 316u);
  EXPECT_EQ(Node().substr(158), std::string(158, '\0'));
}

}  // namespace
}  // namespace brelk
