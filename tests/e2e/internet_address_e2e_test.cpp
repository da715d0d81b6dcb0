// The real brelk with internet addresses on, its caller on a pseudo-terminal (option S): an entry
// added with an address and no phone, a refused address on the way, checked in the record's 481
// bytes; the viewer and the listing's zoom showing an entry's address and its last check; the
// call exit writing SYNCTERM.LST beside the plain list; and with the setting off, the same entry
// in the viewer with nothing of it shown, and no SYNCTERM.LST.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "browse/dialing_directory.h"
#include "config/settings_codec.h"
#include "database/address_text.h"
#include "database/bbs_entry.h"
#include "database/internet_address.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using namespace std::chrono_literals;

// text, then blanks up to column col.
std::string UpTo(std::string text, std::size_t col) {
  text.resize(col - 1, ' ');
  return text;
}

BbsEntry Listed() {
  BbsEntry e = e2e::OthersEntry(4, "Zephyr Lounge", "503-555-0199", 35000, 14400);
  InternetAddress a = *ParseAddressText("zephyr.example.org:2323 ssh:2222").address;
  a.lastAnswered = 45000;  // 03/15/2023
  a.lastChecked = 45001;
  a.lastOutcome = CheckOutcome::kRefused;
  EXPECT_TRUE(SetInternetAddress(e, a));
  return e;
}

class InternetAddressE2eTest : public ::testing::Test {
 protected:
  void Start(bool addressesOn) {
    ProgramSettings settings = e2e::BoardSettings("Harbor Light BBS", "DORINFO#.DEF");
    settings.internetAddresses = addressesOn ? -1 : 0;
    std::filesystem::create_directories(dir.PathOf("lists"));
    settings.asciiListFile = "lists/BBSLIST.TXT";
    e2e::WriteSettingsFiles(dir, settings);
    dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS"}));
    original = Bytes(EncodeEntry(Listed()));
    dir.Write("BRELK.DAT", original);
    e2e::DoorOptions options;
    options.args = {"1/S"};
    door = std::make_unique<e2e::Door>(dir, options);
    // The unanswered RIP probe costs three seconds before the menu.
    ASSERT_TRUE(door->WaitCaller("Quit back to the BBS", 15s)) << door->caller().Text();
  }
  bool RowIs(int row, std::string_view text) {
    return door->WaitFor([&] { return door->caller().Row(row) == text; }, 10s);
  }
  bool Wait(std::string_view text) { return door->WaitCaller(text, 10s); }
  void QuitCall() {
    door->SendCaller("q");
    ASSERT_TRUE(Wait("Now returning you to Harbor Light BBS.")) << door->caller().Text();
    const std::optional<int> code = door->WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(door->Stderr(), "");
  }

  e2e::TempDir dir;
  std::string original;
  std::unique_ptr<e2e::Door> door;
};

TEST_F(InternetAddressE2eTest, AddAnEntryWithAnAddressAndNoPhone) {
  Start(true);
  const e2e::Screen& s = door->caller();
  door->SendCaller("a");
  ASSERT_TRUE(RowIs(22, "Internet Addr:")) << s.Text();
  // Up from the name is the address, with the help that teaches its forms.
  door->SendCaller("\x1b[A");
  ASSERT_TRUE(RowIs(21, " host  host:port  telnet:// ssh:// rlogin://host:port  host telnet:23 ssh:2222"))
      << s.Text();
  door->SendCaller("bbs.example.org:0\r");
  ASSERT_TRUE(RowIs(21, UpTo("", 18) + "port 0 is out of range: ports are 1 to 65535")) << s.Text();
  door->SendCaller("\b2323 ssh:2222\r");
  ASSERT_TRUE(Wait("The name of the system you're adding")) << s.Text();
  door->SendCaller("Lighthouse BBS\rPortland, ME\rAnn Keeper\rMystic 1.12\r\r\r\r28.8\x1a");
  ASSERT_TRUE(Wait("Save This Entry (Y/N)?")) << s.Text();
  door->SendCaller("Y");
  ASSERT_TRUE(door->WaitFor([&] { return s.Contains("Quit back to the BBS") && !s.Contains("Index Files"); }, 15s))
      << s.Text();

  const std::string data = dir.Read("BRELK.DAT");
  ASSERT_EQ(data.size(), 2 * kEntrySize);
  EXPECT_EQ(data.substr(0, kEntrySize), original);
  const BbsEntry added = DecodeEntry(codec::Bytes(reinterpret_cast<const std::uint8_t*>(data.data()) + kEntrySize,
                                                  kEntrySize));
  EXPECT_EQ(added.entryId, 5);
  EXPECT_EQ(added.node1Phone, StoredText("bbs.example.org:2323", 20));
  EXPECT_EQ(VisibleText(added.bbsName), "Lighthouse BBS");
  EXPECT_EQ(added.maxBaud, 28800);
  const std::optional<InternetAddress> a = ReadInternetAddress(added);
  ASSERT_TRUE(a);
  EXPECT_EQ(AddressText(*a), "bbs.example.org telnet:2323 ssh:2222");
  EXPECT_EQ(a->lastChecked, 0);

  // The same host and port again is refused as a duplicate address.
  door->SendCaller("a");
  ASSERT_TRUE(RowIs(22, "Internet Addr:")) << s.Text();
  door->SendCaller("\x1b[Assh://BBS.example.org:2222\rAgain\rThere\rMe\rSoft\r555-0100\r\r\r2400\x1a");
  ASSERT_TRUE(Wait("Save This Entry (Y/N)?")) << s.Text();
  door->SendCaller("Y");
  ASSERT_TRUE(Wait("Found Entry With Duplicate Internet Address!")) << s.Text();
  EXPECT_NE(s.Row(14).find("This Entry Was Not Added!"), std::string::npos);
  EXPECT_EQ(dir.Read("BRELK.DAT"), data);
}

TEST_F(InternetAddressE2eTest, TheViewerAndTheZoomShowTheAddressAndItsLastCheck) {
  Start(true);
  const e2e::Screen& s = door->caller();
  door->SendCaller("v");
  ASSERT_TRUE(Wait("Sort Options")) << s.Text();
  door->SendCaller("\r");
  ASSERT_TRUE(RowIs(22, "Internet Addr:zephyr.example.org telnet:2323 ssh:2222")) << s.Text();
  // Right of the software and the phone, the check's results in the column of the entry's date.
  EXPECT_EQ(s.Row(9), UpTo("BBS Software :PCBoard", 45) + "Last Answered: 03/15/2023");
  EXPECT_EQ(s.Row(10), UpTo("Node1 Phone  :503-555-0199", 45) + "Last Check   : Refused");
  EXPECT_EQ(s.Row(7).substr(58), "10/28/1995");  // day 35000
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS")) << s.Text();

  door->SendCaller("b");
  ASSERT_TRUE(Wait("Sort Options")) << s.Text();
  door->SendCaller("\r");
  ASSERT_TRUE(Wait("(Z)oom")) << s.Text();
  door->SendCaller("z1\r");
  ASSERT_TRUE(RowIs(22, "Internet Addr:zephyr.example.org telnet:2323 ssh:2222")) << s.Text();
  EXPECT_EQ(s.Row(9), UpTo("BBS Software :PCBoard", 45) + "Last Answered: 03/15/2023");
  ASSERT_TRUE(Wait("Press [ENTER] to Continue")) << s.Text();
}

TEST_F(InternetAddressE2eTest, TheCallExitWritesTheDialingDirectoryBesideThePlainList) {
  Start(true);
  QuitCall();
  EXPECT_EQ(dir.Read("lists/SYNCTERM.LST"), SyncTermListBytes(std::vector<BbsEntry>{Listed()}));
  EXPECT_TRUE(dir.Exists("lists/BBSLIST.TXT"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.PathOf("lists")), {}), 2);  // no temporary left
}

TEST_F(InternetAddressE2eTest, WithTheSettingOffTheViewerShowsNoneOfIt) {
  Start(false);
  const e2e::Screen& s = door->caller();
  door->SendCaller("v");
  ASSERT_TRUE(Wait("Sort Options")) << s.Text();
  door->SendCaller("\r");
  ASSERT_TRUE(RowIs(9, "BBS Software :PCBoard")) << s.Text();
  EXPECT_EQ(s.Row(10), "Node1 Phone  :503-555-0199");
  EXPECT_EQ(s.Row(22), "");
  EXPECT_FALSE(s.Contains("Internet"));
  door->SendCaller("q");
  ASSERT_TRUE(Wait("Quit back to the BBS")) << s.Text();
  QuitCall();
  EXPECT_TRUE(dir.Exists("lists/BBSLIST.TXT"));
  EXPECT_FALSE(dir.Exists("lists/SYNCTERM.LST"));
}

}  // namespace
}  // namespace brelk
