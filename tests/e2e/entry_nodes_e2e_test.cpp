// Two real doors on two nodes sharing one BBS list, each a local call at its own console: both
// adding at once, one editing while the other kills an earlier entry, and one saving an entry
// the other has killed. The forms are opened first and saved after the other node's change, so
// every interleaving that used to lose or misplace an entry is forced, not hoped for.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "database/bbs_entry.h"
#include "database/index_files.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;

BbsEntry Existing(std::int16_t id, const char* name, const char* phone) {
  const BbsEntry e = e2e::OthersEntry(id, name, phone, 35000 + id, 2400);
  return DecodeEntry(EncodeEntry(e));  // as a record holds it: texts at full width
}

std::vector<BbsEntry> Records(const std::string& bytes) {
  std::vector<BbsEntry> out;
  for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize)
    out.push_back(DecodeEntry(codec::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, kEntrySize)));
  return out;
}

class NodesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramSettings settings;
    settings.boardName = "Harbor Light BBS";
    settings.nodeCount = 2;
    settings.dropFileName = "DORINFO#.DEF";
    settings.sysopSecLevel = 0;  // every caller may change every entry
    e2e::WriteSettingsFiles(dir, settings);
    const char* callers[2][2] = {{"MARY", "ANN"}, {"JOHN", "DOE"}};
    for (int n = 0; n < 2; ++n)
      dir.Write("DORINFO" + std::to_string(n + 1) + ".DEF",
                e2e::Dorinfo({.board = "HARBOR LIGHT BBS",
                              .comPort = "COM0",
                              .first = callers[n][0],
                              .last = callers[n][1],
                              .baud = "0 BAUD,N,8,1"}));
  }
  void StoreList(const std::vector<BbsEntry>& entries) { e2e::WriteList(dir, entries); }
  void StartNodes() {
    for (int n = 0; n < 2; ++n) {
      e2e::DoorOptions options;
      options.args = {std::to_string(n + 1)};
      options.caller = e2e::CallerLine::kNone;
      options.console = true;
      node[n] = std::make_unique<e2e::Door>(dir, options);
    }
    for (int n = 0; n < 2; ++n) ASSERT_TRUE(Wait(n, "Quit back to the BBS")) << node[n]->console().Text() << node[n]->Stderr();
  }
  bool Wait(int n, std::string_view text) {
    return node[n]->WaitFor([&] { return node[n]->console().Contains(text); }, 10s);
  }
  bool WaitMenu(int n) {
    return node[n]->WaitFor(
        [&] {
          const e2e::Screen& s = node[n]->console();
          return s.Contains("Quit back to the BBS") && !s.Contains("Index Files") && !s.Contains("Another Node");
        },
        15s);
  }
  // Opens the edit form on the entry found by search, and types extra at the end of its name.
  void OpenEdit(int n, std::string_view search, std::string_view extra) {
    node[n]->SendConsole("e");
    ASSERT_TRUE(Wait(n, "Enter BBS Name or Search Text:"));
    node[n]->SendConsole(std::string(search) + "\r");
    ASSERT_TRUE(Wait(n, "Do you mean"));
    node[n]->SendConsole("Y");
    ASSERT_TRUE(Wait(n, "Ctrl-Z = Save/Exit")) << node[n]->console().Text();
    node[n]->SendConsole(extra);
  }
  void Kill(int n, std::string_view search) {
    node[n]->SendConsole("k");
    ASSERT_TRUE(Wait(n, "Enter BBS Name or Search Text:"));
    node[n]->SendConsole(std::string(search) + "\r");
    ASSERT_TRUE(Wait(n, "Do you mean"));
    node[n]->SendConsole("Y");
    ASSERT_TRUE(Wait(n, "Are You SURE You Want To Delete This?"));
    node[n]->SendConsole("Y");
    ASSERT_TRUE(WaitMenu(n)) << node[n]->console().Text();
  }
  void SaveForm(int n) {
    node[n]->SendConsole("\x1a");
    ASSERT_TRUE(Wait(n, "Save This Entry (Y/N)?")) << node[n]->console().Text();
    node[n]->SendConsole("Y");
  }
  void QuitAll() {
    for (int n = 0; n < 2; ++n) {
      node[n]->SendConsole("q");
      const std::optional<int> code = node[n]->WaitExit(10s);
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(*code, 0);
    }
  }
  void ExpectIndexesOfData() {
    const std::string data = dir.Read("BRELK.DAT");
    const std::array<std::string, 4> expected =
        IndexFileContents(codec::Bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(dir.Read(kIndexFiles[k].fileName), expected[k]) << kIndexFiles[k].fileName;
  }

  e2e::TempDir dir;
  std::unique_ptr<e2e::Door> node[2];
};

TEST_F(NodesE2eTest, TwoNodesAddingAtOnceBothKeepTheirEntries) {
  StoreList({Existing(1, "Alpha", "555-0001"), Existing(2, "Beta", "555-0002")});
  StartNodes();
  // Both forms open on a list of two entries, then both saves.
  for (int n = 0; n < 2; ++n) {
    node[n]->SendConsole("a");
    ASSERT_TRUE(Wait(n, "System Information"));
    node[n]->SendConsole("Node " + std::to_string(n + 1) + " BBS\rThere\rSysop\rSoft\r555-10" + std::to_string(n) +
                         "\r\r\r9600\x1a");
    ASSERT_TRUE(Wait(n, "Save This Entry (Y/N)?")) << node[n]->console().Text();
  }
  node[0]->SendConsole("Y");
  node[1]->SendConsole("Y");
  for (int n = 0; n < 2; ++n) ASSERT_TRUE(WaitMenu(n)) << node[n]->console().Text();

  const std::vector<BbsEntry> records = Records(dir.Read("BRELK.DAT"));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], Existing(1, "Alpha", "555-0001"));
  EXPECT_EQ(records[1], Existing(2, "Beta", "555-0002"));
  const std::set<std::string> added{VisibleText(records[2].bbsName), VisibleText(records[3].bbsName)};
  EXPECT_EQ(added, (std::set<std::string>{"Node 1 BBS", "Node 2 BBS"}));
  EXPECT_EQ((std::set<int>{records[2].entryId, records[3].entryId}), (std::set<int>{3, 4}));
  ExpectIndexesOfData();
  QuitAll();
}

TEST_F(NodesE2eTest, EditLandsOnItsEntryAfterAnotherNodeKillsAnEarlierOne) {
  StoreList({Existing(1, "Alpha", "555-0001"), Existing(2, "Beta", "555-0002"), Existing(3, "Gamma", "555-0003")});
  StartNodes();
  OpenEdit(0, "gamma", "!");
  Kill(1, "alpha");
  SaveForm(0);
  ASSERT_TRUE(WaitMenu(0)) << node[0]->console().Text();

  const std::vector<BbsEntry> records = Records(dir.Read("BRELK.DAT"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], Existing(2, "Beta", "555-0002"));
  EXPECT_EQ(VisibleText(records[1].bbsName), "Gamma!");
  EXPECT_EQ(records[1].entryId, 3);
  EXPECT_EQ(VisibleText(records[1].enteredBy), "Mary Ann");
  ExpectIndexesOfData();
  QuitAll();
}

TEST_F(NodesE2eTest, SavingAnEntryAnotherNodeKilledWritesNothing) {
  StoreList({Existing(1, "Alpha", "555-0001"), Existing(2, "Beta", "555-0002"), Existing(3, "Gamma", "555-0003")});
  StartNodes();
  OpenEdit(0, "beta", "!");
  Kill(1, "beta");
  const std::string afterKill = dir.Read("BRELK.DAT");
  SaveForm(0);
  ASSERT_TRUE(Wait(0, "That Entry Was Just Deleted On Another Node!")) << node[0]->console().Text();
  ASSERT_TRUE(WaitMenu(0)) << node[0]->console().Text();
  EXPECT_EQ(dir.Read("BRELK.DAT"), afterKill);
  const std::vector<BbsEntry> records = Records(afterKill);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], Existing(1, "Alpha", "555-0001"));
  EXPECT_EQ(records[1], Existing(3, "Gamma", "555-0003"));
  QuitAll();
}

}  // namespace
}  // namespace brelk
