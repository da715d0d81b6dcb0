// The real brelk browsing the list as a BBS caller: the viewer, the condensed listing with zoom
// and the search as an ANSI caller sees them (option S and DOOR32.SYS), the list files after a
// quit against files written by hand from the layout, the awkward lists (blank names, an empty
// list, a never-edited sort order, a missing directory), lists read while calls end, and another
// node removing entries while a caller browses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings_codec.h"
#include "database/bbs_entry.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;

constexpr std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>(bg << 4 | fg); }

BbsEntry Entry(std::string name, std::string phone, std::int32_t maxBaud, std::int16_t flags, std::int16_t id) {
  BbsEntry e;
  e.entryId = id;
  e.enteredBy = "Mary Ann";
  e.updated = 35424;
  e.bbsName = std::move(name);
  e.location = "Portland, OR";
  e.sysop = "Pat Sysop";
  e.software = "Wildcat! 4";
  e.node1Phone = std::move(phone);
  e.maxBaud = maxBaud;
  e.comment1 = "Doors, files and echo mail";
  e.flags = flags;
  return e;
}

void WriteEntries(const e2e::TempDir& dir, const std::vector<BbsEntry>& entries) {
  e2e::WriteList(dir, entries);  // no index files: the door's start-up check builds them
}

struct ListSettings {
  std::string ansi = "BBSLIST.ANS";
  std::string ascii = "lists/BBSLIST.TXT";
  std::int16_t order = 2;
  std::string pauseCode = "@PAUSE@";
};

void WriteCall(const e2e::TempDir& dir, bool door32, const ListSettings& lists, const std::string& user = "Mary Ann") {
  ProgramSettings settings = e2e::BoardSettings("Harbor Light BBS", door32 ? "DOOR32.SYS" : "DORINFO#.DEF");
  settings.listSortOrder = lists.order;
  if (!lists.ansi.empty()) settings.ansiListFile = lists.ansi;
  if (!lists.ascii.empty()) settings.asciiListFile = lists.ascii;
  settings.listPauseCode = lists.pauseCode;
  e2e::WriteSettingsFiles(dir, settings);
  const std::string first = user.substr(0, user.find(' ')), last = user.substr(user.find(' ') + 1);
  if (door32)
    dir.Write("DOOR32.SYS", e2e::Door32("Harbor Light BBS", user));
  else
    dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS", .first = first, .last = last}));
}

e2e::DoorOptions Options(bool door32) {
  e2e::DoorOptions options;
  if (door32) {
    options.args = {"1"};
    options.caller = e2e::CallerLine::kSocket;
  } else {
    options.args = {"1/S"};
  }
  return options;
}

// The list files as the layout table gives them, written out by hand.
const std::string kRule(76, '\xCD');
const std::string kHeading = "BBS Name                        Node1 Phone           Baud   Flags";
const std::string kLegend = "Flags:  Call(B)ack  (F)ree  (V).SysOp  (R)IP  V.(3)2  (H)ST  (Z)yxel  V.3(4)";
const std::string kFooter =
    " " + std::string(16, ' ') + "-=*> This List Created By Vantrell v1.30 <*=-" + std::string(17, ' ');

std::string PlainList(const std::vector<std::string>& entryLines, const std::string& pauseCode) {
  std::string out = kHeading + "\r\n" + kRule + "\r\n";
  for (const std::string& line : entryLines) out += line + "\r\n";
  return out + kRule + "\r\n" + kLegend + "\r\n" + kRule + "\r\n" + kFooter + "\r\n" + pauseCode + "\r\n\r\n";
}

// name (30), phone (20), speed (5), flags (8) of an ANSI entry line.
std::string AnsiLine(const std::string& name, const std::string& phone, const std::string& speed,
                     const std::string& flags) {
  return "\x1b[37m" + name + "  \x1b[35m" + phone + "  \x1b[32m" + speed + "  \x1b[31m" + flags;
}

std::string AnsiList(const std::vector<std::string>& entryLines, const std::string& pauseCode) {
  std::string out = "\x1b[1m\x1b[33m" + kHeading + "\r\n\x1b[30m" + kRule + "\r\n";
  for (const std::string& line : entryLines) out += line + "\r\n";
  return out + "\x1b[30m" + kRule + "\r\n\x1b[34m" + kLegend + "\r\n\x1b[30m" + kRule + "\r\n\x1b[37m" + kFooter +
         "\r\n" + pauseCode + "\r\n\x1b[0m\r\n";
}

class BrowseE2eTest : public ::testing::TestWithParam<bool> {
 protected:
  void Start(bool door32) {
    door = std::make_unique<e2e::Door>(dir, Options(door32));
    // The unanswered RIP probe costs three seconds before the menu.
    ASSERT_TRUE(door->WaitCaller("Quit back to the BBS", 15s)) << door->caller().Text();
  }
  bool Wait(std::string_view text) { return door->WaitCaller(text, 5s); }
  bool RowHas(int row, std::string_view text) {
    return door->WaitFor([&] { return door->caller().Row(row).find(text) != std::string::npos; }, 5s);
  }
  void QuitCall() {
    door->SendCaller("q");
    ASSERT_TRUE(Wait("Now returning you to Harbor Light BBS.")) << door->caller().Text();
    const std::optional<int> code = door->WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(dir.Exists("BRELK.Err")) << dir.Read("BRELK.Err");
  }

  e2e::TempDir dir;
  std::unique_ptr<e2e::Door> door;
};

TEST_P(BrowseE2eTest, ViewListSearchAndBothListFiles) {
  const bool door32 = GetParam();
  std::filesystem::create_directory(dir.PathOf("lists"));
  WriteCall(dir, door32, ListSettings{});
  WriteEntries(dir, {Entry("Zulu Node", "555-0300", 28800, feature::kCallBack | feature::kRipGraphics, 1),
                     Entry("Alpha Base", "555-0100", 115200, 0xFF, 2), Entry("Mike's Place", "555-0200", 2400, 0, 3)});
  Start(door32);
  const e2e::Screen& s = door->caller();

  // The viewer in name order: Alpha Base first, then Mike's Place.
  door->SendCaller("v");
  ASSERT_TRUE(Wait("Sort Options")) << s.Text();
  door->SendCaller("\r");
  ASSERT_TRUE(RowHas(6, "Alpha Base")) << s.Text();
  EXPECT_EQ(s.Row(6).substr(52, 13), "Form: 1/3");
  EXPECT_NE(s.Row(4).find("[N]ext  [P]rev  [F]irst  [L]ast  [J]ump  [Q]uit"), std::string::npos) << s.Row(4);
  door->SendCaller("n");
  ASSERT_TRUE(RowHas(6, "Mike's Place")) << s.Text();
  EXPECT_NE(s.Row(6).find("Form: 2/3"), std::string::npos);
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS")) << s.Text();

  // The listing in phone order, a zoom on record 1, and the page again.
  door->SendCaller("b");
  ASSERT_TRUE(Wait("Sort Options")) << s.Text();
  door->SendCaller("n");
  ASSERT_TRUE(RowHas(3, "002  Alpha Base")) << s.Text();
  EXPECT_EQ(s.Row(3), "002  Alpha Base                      555-0100              15200  BFVR3HZ4");
  EXPECT_EQ(s.Row(4), "003  Mike's Place                    555-0200               2400  --------");
  EXPECT_EQ(s.Row(5), "001  Zulu Node                       555-0300              28800  B--R----");
  EXPECT_EQ(s.At(1, 3).PcAttribute(), Attr(12, 0));
  EXPECT_EQ(s.At(6, 3).PcAttribute(), Attr(15, 0));
  EXPECT_EQ(s.At(38, 3).PcAttribute(), Attr(13, 0));
  EXPECT_EQ(s.At(60, 3).PcAttribute(), Attr(10, 0));
  EXPECT_EQ(s.At(67, 3).PcAttribute(), Attr(12, 0));
  EXPECT_EQ(s.At(1, 2).text, "\u2550");
  EXPECT_NE(s.Row(21).find("Flags:  CallBack    Free"), std::string::npos);
  door->SendCaller("z");
  ASSERT_TRUE(Wait("Enter The Record Number To View:")) << s.Text();
  door->SendCaller("1\r");
  ASSERT_TRUE(RowHas(6, "Zulu Node")) << s.Text();
  EXPECT_NE(s.Row(6).find("Form: 1/3"), std::string::npos);
  EXPECT_NE(s.Row(7).find("Portland, OR"), std::string::npos);
  ASSERT_TRUE(Wait("Press [ENTER] to Continue")) << s.Text();
  door->SendCaller("\r");
  ASSERT_TRUE(RowHas(3, "002  Alpha Base")) << s.Text();
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS")) << s.Text();

  // The search, in any case, and the entry opened from the results.
  door->SendCaller("s");
  ASSERT_TRUE(Wait("Enter the text you wish to search for:")) << s.Text();
  door->SendCaller("PLACE\r");
  ASSERT_TRUE(RowHas(3, "003  Mike's Place")) << s.Text();
  EXPECT_EQ(s.Row(4), "");
  ASSERT_TRUE(Wait("(V)iew Entry in Detail or (E)xit to Main Menu")) << s.Text();
  door->SendCaller("v");
  ASSERT_TRUE(Wait("Enter The Record Number To View:")) << s.Text();
  door->SendCaller("2\r");
  ASSERT_TRUE(RowHas(6, "Alpha Base")) << s.Text();
  EXPECT_NE(s.Row(6).find("Form:  2/3"), std::string::npos) << s.Row(6);
  door->SendCaller("\r");
  ASSERT_TRUE(RowHas(3, "003  Mike's Place")) << s.Text();
  door->SendCaller("e");
  ASSERT_TRUE(Wait("Quit back to the BBS")) << s.Text();

  QuitCall();
  // Phone order, as the settings say.
  const std::string pad = std::string(20, ' ');
  EXPECT_EQ(dir.Read("lists/BBSLIST.TXT"),
            PlainList({"Alpha Base                      555-0100              15200  BFVR3HZ4",
                       "Mike's Place                    555-0200               2400  --------",
                       "Zulu Node                       555-0300              28800  B--R----"},
                      "@PAUSE@"));
  EXPECT_EQ(dir.Read("BBSLIST.ANS"),
            AnsiList({AnsiLine("Alpha Base                    ", "555-0100            ", "15200", "BFVR3HZ4"),
                      AnsiLine("Mike's Place                  ", "555-0200            ", " 2400", "--------"),
                      AnsiLine("Zulu Node                     ", "555-0300            ", "28800", "B--R----")},
                     "@PAUSE@"));
}

INSTANTIATE_TEST_SUITE_P(OptionSAndDoor32, BrowseE2eTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Door32" : "OptionS"; });

class ListFileE2eTest : public BrowseE2eTest {};

TEST_F(ListFileE2eTest, BlankNamesOrderZeroAndAMissingDirectory) {
  ListSettings lists;
  lists.ansi = "nowhere/BbsList.ans";
  lists.ascii = "BBSLIST.TXT";
  lists.order = 0;  // never edited: name order
  lists.pauseCode = "";
  WriteCall(dir, false, lists);
  WriteEntries(dir, {Entry("Kilo", "555-0002", 9600, 0, 1), Entry("", "555-0001", 300, 0, 2)});
  Start(false);
  door->SendCaller("q");
  ASSERT_TRUE(Wait("NOWHERE/BBSLIST.ANS is an Invalid Path!")) << door->caller().Text();
  const e2e::Screen& s = door->caller();
  const std::string message = "NOWHERE/BBSLIST.ANS is an Invalid Path!";
  EXPECT_EQ(s.Row(13).find(message) + 1, 40 - message.size() / 2);
  ASSERT_TRUE(Wait("Press [ENTER] to Continue"));
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf("nowhere")));
  door->SendCaller("\r");
  ASSERT_TRUE(Wait("Now returning you to Harbor Light BBS.")) << s.Text();
  ASSERT_EQ(door->WaitExit(10s), std::optional<int>(0));
  // The blank name sorts first.
  EXPECT_EQ(dir.Read("BBSLIST.TXT"),
            PlainList({"                                555-0001                300  --------",
                       "Kilo                            555-0002               9600  --------"},
                      ""));
}

TEST_F(ListFileE2eTest, EmptyListStillGivesBothFiles) {
  ListSettings lists;
  lists.order = 1;
  std::filesystem::create_directory(dir.PathOf("lists"));
  WriteCall(dir, false, lists);
  Start(false);
  door->SendCaller("v");  // nothing to view: the message, then the menu
  ASSERT_TRUE(Wait("There are no entries in the database!")) << door->caller().Text();
  ASSERT_TRUE(Wait("Quit back to the BBS"));
  QuitCall();
  EXPECT_EQ(dir.Read("lists/BBSLIST.TXT"), PlainList({}, "@PAUSE@"));
  EXPECT_EQ(dir.Read("BBSLIST.ANS"), AnsiList({}, "@PAUSE@"));
}

// Calls on three nodes end at once while another process reads the list over and over: every
// read is a whole list, never a part.
TEST_F(ListFileE2eTest, ListsReadWhileCallsEndAreNeverPartial) {
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 400; ++i)
    entries.push_back(Entry("Board " + std::to_string(i), "555-" + std::to_string(1000 + i), 14400, 0,
                            static_cast<std::int16_t>(i + 1)));
  WriteEntries(dir, entries);
  ListSettings lists;
  lists.ascii = "BBSLIST.TXT";
  WriteCall(dir, false, lists);
  dir.Write("BBSLIST.TXT", "the old list\r\n");

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, partial{0};
  std::thread reader([&] {
    while (!stop) {
      std::ifstream in(dir.PathOf("BBSLIST.TXT"), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string got = text.str();
      ++reads;
      if (got != "the old list\r\n" && (got.size() < 8 || got.substr(got.size() - 4) != "\r\n\r\n" ||
                                        got.find("Board 399") == std::string::npos))
        ++partial;
    }
  });
  std::vector<std::unique_ptr<e2e::Door>> doors;
  for (int node = 0; node < 3; ++node) {
    doors.push_back(std::make_unique<e2e::Door>(dir, Options(false)));
  }
  for (auto& d : doors) ASSERT_TRUE(d->WaitCaller("Quit back to the BBS", 15s)) << d->caller().Text();
  for (auto& d : doors) d->SendCaller("q");
  for (auto& d : doors) EXPECT_EQ(d->WaitExit(15s), std::optional<int>(0));
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(partial.load(), 0);
  const std::string final = dir.Read("BBSLIST.TXT");
  EXPECT_NE(final.find("Board 399"), std::string::npos);
  // No temporary file is left beside the list.
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
}

// Another node removes entries (as its kill does: a new BRELK.DAT renamed into place) while the
// caller is in the viewer and the listing: the caller keeps browsing and no error is raised.
TEST_F(ListFileE2eTest, AnotherNodeKillsEntriesWhileACallerBrowses) {
  ListSettings lists;
  lists.ansi = "";
  lists.ascii = "";
  WriteCall(dir, false, lists);
  std::vector<BbsEntry> entries;
  for (int i = 0; i < 30; ++i)
    entries.push_back(Entry("Board " + std::string(i < 10 ? "0" : "") + std::to_string(i), "555-" + std::to_string(1000 + i), 14400,
                            0, static_cast<std::int16_t>(i + 1)));
  WriteEntries(dir, entries);
  Start(false);
  const e2e::Screen& s = door->caller();
  auto killAllButTen = [&] {
    std::string bytes;
    for (int i = 0; i < 10; ++i) bytes += Bytes(EncodeEntry(entries[static_cast<std::size_t>(i)]));
    dir.Write("BRELK.NEW", bytes);
    std::filesystem::rename(dir.PathOf("BRELK.NEW"), dir.PathOf("BRELK.DAT"));
  };

  door->SendCaller("v");
  ASSERT_TRUE(Wait("Sort Options"));
  door->SendCaller("\r");
  ASSERT_TRUE(RowHas(6, "Board 00")) << s.Text();
  killAllButTen();
  door->SendCaller("l");  // the last position named record 30, gone now
  ASSERT_TRUE(RowHas(6, "Board 09")) << s.Text();
  EXPECT_NE(s.Row(6).find("10/10"), std::string::npos) << s.Row(6);
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS"));

  // The listing's index was written for 30 entries; only 10 are left.
  door->SendCaller("b");
  ASSERT_TRUE(Wait("Sort Options"));
  door->SendCaller("\r");
  ASSERT_TRUE(RowHas(3, "001  Board 00")) << s.Text();
  ASSERT_TRUE(RowHas(12, "010  Board 09")) << s.Text();
  EXPECT_EQ(s.Row(13), "");
  door->SendCaller("z");
  ASSERT_TRUE(Wait("Enter The Record Number To View:"));
  door->SendCaller("25\r");
  ASSERT_TRUE(Wait("No Such Record!")) << s.Text();
  door->SendCaller("0\r");
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS"));
  QuitCall();
}

}  // namespace
}  // namespace brelk
