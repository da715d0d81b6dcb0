// The real brelk adding, editing and killing an entry from the main menu on each kind of link
// (option S on a pseudo-terminal, DOOR32.SYS on a socket with the sysop's console, and a local
// call at the console), checked against the 481 bytes of the record and the four index files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "database/bbs_entry.h"
#include "database/day_number.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;

std::string Index(std::initializer_list<int> records) {
  std::string out;
  for (int r : records) out += {static_cast<char>(r & 0xFF), static_cast<char>(r >> 8)};
  return out;
}

// The door's today: these calls run on the harness's fake clock, which starts on the date of
// e2e::kFakeClockStart ("YYYY-MM-DD hh:mm:ss"), so no midnight falls between a save and this.
std::int32_t Today() {
  int year = 0, month = 0, day = 0;
  std::sscanf(e2e::kFakeClockStart, "%d-%d-%d", &year, &month, &day);
  return DayNumberFromDate(CalendarDate{year, month, day});
}

enum class Link { kPty, kDoor32WithConsole, kLocal };

std::string LinkName(const ::testing::TestParamInfo<Link>& p) {
  switch (p.param) {
    case Link::kPty: return "OptionS";
    case Link::kDoor32WithConsole: return "Door32Socket";
    case Link::kLocal: return "LocalCall";
  }
  return "";
}

class EntryEditingE2eTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    ProgramSettings settings = e2e::BoardSettings("Harbor Light BBS", "DORINFO#.DEF");
    settings.sysopSecLevel = 100;  // above the caller's 50: only the caller's own entries may change
    e2e::DoorOptions options;
    options.args = {"1"};
    // Ten times real speed: the RIP probe's 3 seconds and the screens' pauses pass in a tenth.
    // Every wait below is for a prompt that stays until a key, or for the menu itself.
    options.fakeClock = 10;
    switch (GetParam()) {
      case Link::kPty:
        dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS"}));
        options.args = {"1/S"};
        break;
      case Link::kDoor32WithConsole:
        settings.dropFileName = "DOOR32.SYS";
        dir.Write("DOOR32.SYS", e2e::Door32("Harbor Light BBS", "Mary Ann"));
        options.caller = e2e::CallerLine::kSocket;
        options.console = true;
        break;
      case Link::kLocal:
        dir.Write("DORINFO1.DEF",
                  e2e::Dorinfo({.board = "HARBOR LIGHT BBS", .comPort = "COM0", .baud = "0 BAUD,N,8,1"}));
        options.caller = e2e::CallerLine::kNone;
        options.console = true;
        break;
    }
    e2e::WriteSettingsFiles(dir, settings);
    original = Bytes(EncodeEntry(e2e::OthersEntry(4, "Zephyr Lounge", "503-555-0199", 35000, 14400))) +
               Bytes(EncodeEntry(e2e::OthersEntry(9, "Anchor Point", "206-555-0111", 36000, 2400)));
    dir.Write("BRELK.DAT", original);
    door = std::make_unique<e2e::Door>(dir, options);
  }

  void Send(std::string_view keys) {
    if (GetParam() == Link::kLocal)
      door->SendConsole(keys);
    else
      door->SendCaller(keys);
  }
  const e2e::Screen& Seen() { return GetParam() == Link::kLocal ? door->console() : door->caller(); }
  bool Wait(std::string_view text) {
    return door->WaitFor([&] { return Seen().Contains(text); }, 10s);
  }
  // Waits for the menu to come back after a screen has cleared it.
  bool WaitMenu() {
    return door->WaitFor([&] { return Seen().Contains("Quit back to the BBS") && !Seen().Contains("Index Files"); }, 15s);
  }
  std::vector<std::string> Indexes() {
    return {dir.Read("NAMES.NDX"), dir.Read("PHONE.NDX"), dir.Read("UPDAT.NDX"), dir.Read("MBAUD.NDX")};
  }

  e2e::TempDir dir;
  std::string original;
  std::unique_ptr<e2e::Door> door;
};

TEST_P(EntryEditingE2eTest, AddEditAndKillFromTheMainMenu) {
  ASSERT_TRUE(Wait("Quit back to the BBS")) << Seen().Text() << door->Stderr();

  // Add: every field typed, two features set, 28.8 as the speed.
  Send("a");
  ASSERT_TRUE(Wait("System Information")) << Seen().Text();
  Send("Lighthouse BBS\rPortland, ME\rAnn Keeper\rMystic 1.12\r207-555-0142\r\r1:132/100\r28.8\r2000\r3\r");
  Send("Open all night\r\r\ry\r\r\ry\r\x1a");
  ASSERT_TRUE(Wait("Save This Entry (Y/N)?")) << Seen().Text();
  Send("Y");
  ASSERT_TRUE(WaitMenu()) << Seen().Text();

  BbsEntry added;
  ClearEntry(added, "Mary Ann");
  added.entryId = 10;  // one above the highest id in the list
  added.updated = Today();
  added.bbsName = "Lighthouse BBS";
  added.location = "Portland, ME";
  added.sysop = "Ann Keeper";
  added.software = "Mystic 1.12";
  added.node1Phone = "207-555-0142";
  added.netAddress = "1:132/100";
  added.maxBaud = 28800;
  added.hdMegs = 2000;
  added.cdRoms = 3;
  added.comment1 = "Open all night";
  added.flags = feature::kCallBack | feature::kRipGraphics;
  ASSERT_EQ(dir.Read("BRELK.DAT"), original + Bytes(EncodeEntry(added)));
  EXPECT_EQ(Indexes(), (std::vector<std::string>{Index({2, 3, 1}), Index({2, 3, 1}), Index({3, 2, 1}), Index({3, 1, 2})}));

  // Edit: found by part of its name in another case, the name lengthened.
  Send("e");
  ASSERT_TRUE(Wait("Enter BBS Name or Search Text:")) << Seen().Text();
  Send("HOUSE\r");
  ASSERT_TRUE(Wait("Do you mean Lighthouse BBS?")) << Seen().Text();
  Send("y");
  ASSERT_TRUE(Wait("Ctrl-Z = Save/Exit")) << Seen().Text();
  Send(" II\x1a");
  ASSERT_TRUE(Wait("Save This Entry (Y/N)?")) << Seen().Text();
  Send("y");
  ASSERT_TRUE(WaitMenu()) << Seen().Text();
  added.bbsName = "Lighthouse BBS II";
  ASSERT_EQ(dir.Read("BRELK.DAT"), original + Bytes(EncodeEntry(added)));

  // Someone else's entry is refused.
  Send("k");
  ASSERT_TRUE(Wait("Enter BBS Name or Search Text:")) << Seen().Text();
  Send("anchor\r");
  ASSERT_TRUE(Wait("Do you mean Anchor Point?")) << Seen().Text();
  Send("Y");
  ASSERT_TRUE(Wait("Sorry, you did not enter this BBS.")) << Seen().Text();
  Send("\r");
  ASSERT_TRUE(WaitMenu()) << Seen().Text();

  // Kill: the list is as it was, and so are its indexes.
  Send("k");
  ASSERT_TRUE(Wait("Enter BBS Name or Search Text:")) << Seen().Text();
  Send("light\r");
  ASSERT_TRUE(Wait("Do you mean Lighthouse BBS II?")) << Seen().Text();
  Send("Y");
  ASSERT_TRUE(Wait("Are You SURE You Want To Delete This?")) << Seen().Text();
  Send("Y");
  ASSERT_TRUE(WaitMenu()) << Seen().Text();
  EXPECT_EQ(dir.Read("BRELK.DAT"), original);
  EXPECT_FALSE(dir.Exists("BRELK.NEW"));
  EXPECT_EQ(Indexes(), (std::vector<std::string>{Index({2, 1}), Index({2, 1}), Index({2, 1}), Index({1, 2})}));

  Send("q");
  const std::optional<int> code = door->WaitExit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, EntryEditingE2eTest,
                         ::testing::Values(Link::kPty, Link::kDoor32WithConsole, Link::kLocal), LinkName);

}  // namespace
}  // namespace brelk

namespace brelk {
namespace {

// A RIP caller reaches the same screens from the RIP main menu's keys, each screen's scene first.
TEST(EntryEditingRipE2eTest, RipMenuKeysOpenTheEntryScreensWithTheirScenes) {
  e2e::TempDir dir;
  e2e::WriteSettingsFiles(dir, e2e::BoardSettings("Harbor Light BBS", "DORINFO#.DEF"));
  dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS"}));
  dir.Write("QOVMAIN.RIP", "!|main scene\r\n");
  dir.Write("QOVADD.RIP", "!|add scene\r\n");
  dir.Write("QOVPRE.RIP", "!|pre scene\r\n");
  e2e::DoorOptions options;
  options.args = {"1/S"};
  e2e::Door door(dir, options);
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    const std::string& bytes = door.CallerBytes();
    for (std::size_t p = bytes.find(text); p != std::string::npos; p = bytes.find(text, p + 1)) ++n;
    return n;
  };
  auto waitCount = [&](std::string_view text, std::size_t n) {
    return door.WaitFor([&] { return count(text) >= n; }, 10s);
  };
  ASSERT_TRUE(door.WaitFor([&] { return door.CallerBytes().find("\x1b[!") != std::string::npos; }, 10s));
  door.SendCaller("RIPSCRIP015400");
  ASSERT_TRUE(waitCount("!|main scene", 1)) << door.CallerBytes();

  door.SendCaller("A");
  ASSERT_TRUE(waitCount("!|add scene", 1)) << door.CallerBytes();
  ASSERT_TRUE(door.WaitCaller("Ctrl-Z = Save/Exit")) << door.caller().Text();
  door.SendCaller("\x03");  // cancelled: nothing written, the menu scene again
  ASSERT_TRUE(waitCount("!|main scene", 2)) << door.CallerBytes();
  EXPECT_EQ(dir.Read("BRELK.DAT"), "");

  door.SendCaller("K");
  ASSERT_TRUE(waitCount("!|pre scene", 1)) << door.CallerBytes();
  ASSERT_TRUE(door.WaitCaller("Enter BBS Name or Search Text:")) << door.caller().Text();
  door.SendCaller("\r");
  ASSERT_TRUE(waitCount("!|main scene", 3)) << door.CallerBytes();

  door.SendCaller("Q");
  const std::optional<int> code = door.WaitExit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace brelk
