// The node settings editor driven from the local keyboard, checked by the node file it commits.
#include "config/node_settings_editor.h"

#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "config_fixture.h"

namespace brelk {
namespace {

using testing_config::ConfigFixture;

NodeSettings Node(const std::string& path, std::int16_t port, std::int16_t irq = 0, std::int16_t fossil = 0) {
  NodeSettings n;
  n.dropFilePath = path;
  n.comPort = port;
  n.irq = irq;
  n.useFossil = fossil;
  return n;
}

std::string Bytes(const NodeSettings& n) {
  const auto rec = EncodeNodeSettings(n);
  return std::string(rec.begin(), rec.end());
}

struct NodeEditor : ConfigFixture {
  ConfigConsole console{platform};
  ProgramSettings settings;
  NodeSettings node;

  void Setup(int nodeCount, const std::vector<NodeSettings>& nodes) {
    ProgramSettings s;
    s.nodeCount = static_cast<std::int16_t>(nodeCount);
    s.dropFileName = "DOOR.SYS";
    SaveProgramSettings(fake.files, s);
    std::string dat;
    for (const NodeSettings& n : nodes) dat += Bytes(n);
    if (!nodes.empty()) File(kNodeSettingsFile) = dat;
  }
  void Run(std::string_view keys) {
    fake.keyboard.Type(keys);
    RunNodeSettingsEditor(console, fake.files, settings, node);
    EXPECT_EQ(fake.keyboard.Pending(), 0u);
  }
  NodeSettings Saved(int n) { return LoadNodeSettings(fake.files, n); }
  // Runs the editor on a script of keys; returns the screens seen before each key.
  std::vector<LocalScreen> Script(const std::string& keys) {
    testing_config::ScriptedMultitasker scripted(fake.keyboard, fake.screen);
    scripted.script = keys;
    Platform p = With(scripted);
    ConfigConsole c(p);
    RunNodeSettingsEditor(c, fake.files, settings, node);
    EXPECT_EQ(scripted.next, keys.size());
    return scripted.shots;
  }
  static std::string Text(const LocalScreen& s, int col, int row, std::size_t width) {
    return s.RowText(row).substr(static_cast<std::size_t>(col - 1), width);
  }
};

TEST(NextNodePath, FindsNodeAndTheNumberInAnyCaseAndKeepsThePathsCase) {
  struct Case {
    const char* previous;
    int node;
    const char* next;
  };
  const Case cases[] = {
      {"/bbs/node1/", 1, "/bbs/node2"},
      {"/BBS/NODE1/", 1, "/BBS/NODE2"},
      {"/srv/Node1/work/", 1, "/srv/Node2"},  // what follows the number is dropped
      {"/bbs/nOdE9", 9, "/bbs/nOdE10"},
      {"/bbs/node12/", 12, "/bbs/node13"},
      {"/bbs/", 1, ""},
      {"/bbs/node2/", 1, ""},  // the number must be the previous node's
      {"C:\\BBS\\NODE1\\", 1, "C:\\BBS\\NODE2"},
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NextNodePath(c.previous, c.node), c.next) << c.previous;
}

TEST(NormalisedNodePath, EndsWithASlash) {
  EXPECT_EQ(NormalisedNodePath(std::string(50, '\0')), "/");
  EXPECT_EQ(NormalisedNodePath("   "), "/");
  EXPECT_EQ(NormalisedNodePath("/bbs/node1"), "/bbs/node1/");
  EXPECT_EQ(NormalisedNodePath(std::string("  /bbs/x/  \0\0", 13)), "/bbs/x/");
}

TEST_F(NodeEditor, RefusesWithoutProgramSettings) {
  const std::int32_t start = fake.clock.Ticks();
  fake.keyboard = FakeKeyboard();
  RunNodeSettingsEditor(console, fake.files, settings, node);
  EXPECT_GE(fake.clock.Ticks() - start, TicksForSeconds(5));
  EXPECT_EQ(Row(20), std::string(80, ' '));
  EXPECT_FALSE(Has(kNodeSettingsFile));
  EXPECT_FALSE(Has(kNodeWorkingCopyFile));
}

TEST_F(NodeEditor, NextNodeFillsAnUnsetNodeFromThePreviousOne) {
  Setup(3, {Node("/bbs/node1/", 1, 4, -1), Node("", 2, 5, -1), Node("/other/", 7)});
  const auto shots = Script("++QY");  // node 2 is filled; node 3 keeps its values
  EXPECT_EQ(Text(shots[0], 1, 3, 12), "Node #1 of 3");
  EXPECT_EQ(Text(shots[0], 24, 7, 3), "Yes");
  EXPECT_EQ(Text(shots[1], 1, 3, 12), "Node #2 of 3");
  EXPECT_EQ(Text(shots[1], 24, 4, 12), "/bbs/node2/ ");
  EXPECT_EQ(Text(shots[1], 24, 5, 2), "0 ");
  EXPECT_EQ(Text(shots[1], 24, 6, 2), "0 ");
  EXPECT_EQ(Text(shots[1], 24, 7, 3), "No ");
  EXPECT_EQ(Text(shots[2], 24, 4, 8), "/other/ ");
  EXPECT_EQ(Text(shots[2], 24, 5, 2), "7 ");
  EXPECT_EQ(File(kNodeSettingsFile).size(), 3u * 158);
  EXPECT_EQ(File(kNodeSettingsFile).substr(158, 158), Bytes(Node("/bbs/node2/", 0)));
  EXPECT_EQ(Saved(3).comPort, 7);
  EXPECT_EQ(FieldText(Saved(3).dropFilePath), "/other/");
  EXPECT_EQ(FieldText(Saved(1).dropFilePath), "/bbs/node1/");
  EXPECT_FALSE(Has(kNodeWorkingCopyFile));
}

TEST_F(NodeEditor, PathWithoutNodeNumberGivesTheNextNodeABlankPath) {
  Setup(2, {Node("/bbs/", 1), Node("", 0)});
  Run("+QY");
  EXPECT_EQ(File(kNodeSettingsFile).substr(158, 50), "/" + std::string(49, ' '));
}

TEST_F(NodeEditor, EditsEachFieldOfTheNode) {
  Setup(1, {Node("", 0)});
  Run("A\b/srv/bbs/Node1\r"
      "B\b3\r"
      "C\b7\r"
      "DD"  // twice: as it was
      "E"
      "QY");
  const std::string rec = File(kNodeSettingsFile);
  ASSERT_EQ(rec.size(), 158u);
  EXPECT_EQ(rec.substr(0, 50), "/srv/bbs/Node1/" + std::string(35, ' '));
  EXPECT_EQ(rec.substr(50, 8), std::string("\x03\x00\x07\x00\x00\x00\xff\xff", 8));
  EXPECT_EQ(rec.substr(58), std::string(100, '\0'));
}

TEST_F(NodeEditor, PathFieldAcceptsFortyCharacters) {
  Setup(1, {Node("", 0)});
  Run("A\b" + std::string(45, 'p') + "\rQY");
  EXPECT_EQ(FieldText(Saved(1).dropFilePath), std::string(40, 'p') + "/");
}

TEST_F(NodeEditor, MovesStopAtTheEndsAndEqualsIsNext) {
  Setup(2, {Node("/a/node1/", 1), Node("/b/", 2)});
  // Editing node 2, going back and committing keeps both changes.
  const auto shots = Script("-=+B\b9\r-B\b8\rQY");
  EXPECT_EQ(Text(shots[1], 1, 3, 12), "Node #1 of 2");
  EXPECT_EQ(Text(shots[2], 1, 3, 12), "Node #2 of 2");
  EXPECT_EQ(Text(shots[2], 24, 4, 3), "/b/");
  EXPECT_EQ(Text(shots[3], 1, 3, 12), "Node #2 of 2");
  EXPECT_EQ(Saved(1).comPort, 8);
  EXPECT_EQ(Saved(2).comPort, 9);
}

TEST_F(NodeEditor, HelpLineNamesTheDropFile) {
  Setup(1, {Node("", 0)});
  fake.keyboard.Type("A");
  testing_config::PeekingMultitasker peek;
  std::string help;
  peek.peek = [&] {
    help = Row(20);
    fake.keyboard.Type("\rQN");
  };
  Platform p = With(peek);
  ConfigConsole c(p);
  RunNodeSettingsEditor(c, fake.files, settings, node);
  EXPECT_NE(help.find("This Drive and Path to DOOR.SYS."), std::string::npos);
}

TEST_F(NodeEditor, DiscardLeavesTheNodeFile) {
  Setup(2, {Node("/a/", 1), Node("/b/", 2)});
  const std::string before = File(kNodeSettingsFile);
  Run("B\b5\r+QN");
  EXPECT_EQ(File(kNodeSettingsFile), before);
  EXPECT_FALSE(Has(kNodeWorkingCopyFile));
}

TEST_F(NodeEditor, CommitTrimsToTheNodeCount) {
  Setup(2, {Node("/a/", 1), Node("/b/", 2), Node("/c/", 3), Node("/d/", 4)});
  Run("QY");
  EXPECT_EQ(File(kNodeSettingsFile).size(), 2u * 158);
}

TEST_F(NodeEditor, NodeCountZeroEditsTheRecordInMemoryAsRecordOne) {
  Setup(0, {Node("/a/", 1), Node("/b/", 2)});
  node = Node("/held/", 6);
  const auto shots = Script("+-QY");
  EXPECT_EQ(Text(shots[2], 1, 3, 12), "Node #1 of 0");
  EXPECT_EQ(Text(shots[2], 24, 4, 6), "/held/");
  EXPECT_EQ(File(kNodeSettingsFile), Bytes(Node("/held/", 6)));
}

TEST_F(NodeEditor, NoNodeFileYetCommitsOneRecord) {
  Setup(3, {});
  Run("A/x\rQY");
  EXPECT_EQ(File(kNodeSettingsFile).size(), 158u);
  EXPECT_EQ(FieldText(Saved(1).dropFilePath), "//x/");
}

}  // namespace
}  // namespace brelk
