// The entry form's field editor on the fake platform: a table of key scripts and the entry each
// must leave behind (required fields, the speed and megabytes rules, feature texts, wrap-around,
// redraw, cancel), the stamp a save puts on the entry, and field 22, the internet address, when
// the settings turn addresses on.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <tuple>

#include "core/text.h"
#include "database/address_text.h"
#include "database/internet_address.h"
#include "screen_fixture.h"
#include "screens/form_engine.h"

namespace brelk::screen_test {
namespace {

constexpr char kUp[] = "\x1b[A";
constexpr char kCtrlZ[] = "\x1a";
constexpr char kCtrlR[] = "\x12";
constexpr char kCtrlC[] = "\x03";
constexpr std::int32_t kChristmas1996 = 35424;

// An entry with every required field filled, as it would have been read from the list.
BbsEntry Filled() {
  BbsEntry e;
  ClearEntry(e, "Old Owner");
  e.entryId = 42;
  e.reserved[0] = 0xAB;
  e.reserved[59] = 0xCD;
  e.bbsName = "Night Owl BBS";
  e.location = "Springfield, IL";
  e.sysop = "Ann Sysop";
  e.software = "Wildcat 4";
  e.node1Phone = "555-0100";
  e.maxBaud = 14400;
  e.hdMegs = 500;
  e.updated = 30000;
  return e;
}

BbsEntry Blank() {
  BbsEntry e;
  ClearEntry(e, "Jane Caller");
  return e;
}

std::string Back(int n) { return std::string(static_cast<std::size_t>(n), '\b'); }

struct EditCase {
  const char* name;
  std::function<BbsEntry()> start;
  std::string keys;
  bool saved;
  std::function<void(const BbsEntry& before, BbsEntry& expected)> change;  // saved cases
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

const EditCase kCases[] = {
    {"RequiredFieldsVisitedInOrder", Blank,
     // Only the name, then save: each Ctrl-Z sends the cursor to the next blank required field.
     std::string("Name") + kCtrlZ + "Loc" + kCtrlZ + "Sys" + kCtrlZ + "Soft" + kCtrlZ + "555" + kCtrlZ + "2400" +
         kCtrlZ + "Y",
     true,
     [](const BbsEntry&, BbsEntry& e) {
       e.bbsName = "Name";
       e.location = "Loc";
       e.sysop = "Sys";
       e.software = "Soft";
       e.node1Phone = "555";
       e.maxBaud = 2400;
     }},
    {"BlanksOnlyCountAsBlank", Filled,
     Back(13) + "   " + kCtrlZ + Back(3) + "Owl" + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) { e.bbsName = "Owl"; }},
    {"ShortSpeedBecomesBitsPerSecond", Filled,
     std::string(7, '\r') + Back(5) + "28.8\r" + kUp + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) { e.maxBaud = 28800; }},
    {"SpeedWithoutNumberIsZeroAndRequiredOnlyWhenEmpty", Filled,
     std::string(7, '\r') + Back(5) + "fast" + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) { e.maxBaud = 0; }},
    {"MegabytesDigitsOnlyAndAtMost32767", Filled,
     std::string(8, '\r') + Back(3) + "1O0\r" + Back(3) + "40000\r" + Back(5) + "100\r" + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) { e.hdMegs = 100; }},
    {"RefusedMegabytesIgnoresCtrlC", Filled,
     // Ctrl-C out of a refused text reopens the field; the cancel after the fix is honoured.
     std::string(8, '\r') + Back(3) + "x" + kCtrlC + "\b" + kCtrlC, false, nullptr},
    {"FeatureTexts", [] {
       BbsEntry e = Filled();
       e.flags = 0xFF;
       return e;
     },
     // 14: x replaces Y; 15: n; 16: emptied; 17: a blank; 18 to 21 kept.
     std::string(13, '\r') + "xn\b\r " + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) {
       e.flags = static_cast<std::int16_t>(0xFF & ~(feature::kFreeAccess | feature::kVisitingSysop | feature::kRipGraphics));
     }},
    {"UpFromFirstReachesLastAndEnterFromLastReachesFirst", Filled,
     std::string(kUp) + "y\r" + "X" + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) {
       e.flags = feature::kV34;
       e.bbsName = "Night Owl BBSX";
     }},
    {"RedrawKeepsEdits", Filled,
     std::string("!") + "\r" + kCtrlR + "?" + kCtrlZ + "Y", true,
     [](const BbsEntry&, BbsEntry& e) {
       e.bbsName = "Night Owl BBS!";
       e.location = "Springfield, IL?";
     }},
    {"RedrawAtTheSaveQuestionAsksAgain", Filled, std::string("!") + kCtrlZ + kCtrlR + "Y", true,
     [](const BbsEntry&, BbsEntry& e) { e.bbsName = "Night Owl BBS!"; }},
    {"UntouchedTextsAreStoredPaddedWithBlanks", [] {
       BbsEntry e = Filled();
       e.node2Phone = std::string(20, '\0');  // never written
       e.comment1 = "Hi" + std::string(58, '\0');
       return e;
     },
     std::string(kCtrlZ) + "Y", true,
     [](const BbsEntry&, BbsEntry& e) {
       e.node2Phone = std::string(20, ' ');
       e.comment1 = "Hi" + std::string(58, ' ');
     }},
    {"ControlBytesStayUnlessTheirFieldIsEdited", [] {
       BbsEntry e = Filled();
       e.bbsName = "X\x1b[2J\x07\x1b[6n";
       e.location = "\x1b]0;t\x07" "City";
       return e;
     },
     // Four backspaces take four bytes, ESC among them, one per cell the field shows.
     Back(4) + kCtrlZ + "Y", true, [](const BbsEntry&, BbsEntry& e) { e.bbsName = "X\x1b[2J\x07"; }},
    {"CtrlCLeavesEntry", Filled, std::string("Changed\r") + kCtrlC, false, nullptr},
    {"NoAtSaveLeavesEntry", Filled, std::string("Changed\r") + kCtrlZ + "N", false, nullptr},
    {"OtherKeyAtSaveLeavesEntry", Filled, std::string("Changed\r") + kCtrlZ + "\r", false, nullptr},
};

class EditEntryTest : public ScreenTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditEntryTest, LeavesTheExpectedEntry) {
  const EditCase& c = GetParam();
  const BbsEntry before = c.start();
  BbsEntry working = before;
  Type(c.keys);
  const bool saved = EditEntry(ctx, working);
  EXPECT_EQ(saved, c.saved);
  EXPECT_TRUE(fake.link.fromCaller.empty()) << "keys left over";
  if (!c.saved) {
    EXPECT_EQ(working, before);
    return;
  }
  BbsEntry expected = before;
  c.change(before, expected);
  // The stamp of every save; the id and the reserved bytes are the entry's own.
  expected.enteredBy = "Jane Caller";
  expected.updated = kChristmas1996;
  EXPECT_EQ(AsStored(working), AsStored(expected));
  EXPECT_EQ(working.entryId, before.entryId);
  EXPECT_EQ(working.reserved, before.reserved);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditEntryTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

class EditEntryScreenTest : public ScreenTest {};

TEST_F(EditEntryScreenTest, FormShowsCallerDateAndEditTexts) {
  BbsEntry working = Filled();
  Type(std::string(7, '\r') + kCtrlC);
  EXPECT_FALSE(EditEntry(ctx, working));
  EXPECT_EQ(Row(7).substr(58, 10), "12-25-1996");
  EXPECT_EQ(Row(8).substr(58, 20), "Jane Caller         ");
  EXPECT_EQ(Row(6).substr(14, 13), "Night Owl BBS");
  EXPECT_EQ(Row(13).substr(14, 5), "14400");
  EXPECT_EQ(Row(13).substr(37, 3), "500");
  EXPECT_EQ(state.procedureLabel, "ShowForm");
  // The help line of the field being edited when Ctrl-C came: field 8.
  EXPECT_NE(Row(21).find("The Max Connect Baud Rate (Not Locked Rate!)"), std::string::npos);
}

TEST_F(EditEntryScreenTest, StoredControlBytesAreDrawnAsQuestionMarksOneCellEach) {
  BbsEntry working = Filled();
  working.bbsName = "X\x1b[2J\x07\x1b[6n";
  Type(Back(4));
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  EXPECT_EQ(Row(6).substr(14, 14), "X?[2J?        ");
  EXPECT_EQ(Sent().find('\x07'), std::string::npos);
}

TEST_F(EditEntryScreenTest, SpeedShowsItsRewrittenFormWhenOpenedAgainAndAfterRedraw) {
  BbsEntry working = Filled();
  Type(std::string("!") + std::string(7, '\r') + Back(5) + "28.8\r" + kCtrlR + kUp);
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  EXPECT_EQ(clearer.clears, 2);
  // The redrawn form shows the edit texts, not the entry it started from.
  EXPECT_EQ(Row(6).substr(14, 14), "Night Owl BBS!");
  EXPECT_EQ(Row(13).substr(14, 5), "28800");
}

TEST_F(EditEntryScreenTest, RequiredFieldMessage) {
  BbsEntry working = Blank();
  Type(std::string("Name") + kCtrlZ);
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  // The message stood for two seconds of the fake clock before the location's help replaced it.
  EXPECT_NE(Sent().find("!!! Required Field Left Blank !!!"), std::string::npos);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(2));
  EXPECT_NE(Row(21).find("The Location of this system"), std::string::npos);
}

// ---- Field 22: the internet address --------------------------------------------------------

class AddressEditTest : public ScreenTest {
 protected:
  AddressEditTest() { settings.internetAddresses = -1; }

  // Filled(), its reserved bytes holding nothing, and no primary phone unless one is given.
  static BbsEntry Start(std::string phone = "") {
    BbsEntry e = Filled();
    ClearInternetAddress(e);
    e.node1Phone = std::move(phone);
    return e;
  }
  static BbsEntry WithAddress(std::string_view typed) {
    BbsEntry e = Start("555-0100");
    InternetAddress a = *ParseAddressText(typed).address;
    a.lastAnswered = 45000;
    a.lastChecked = 45001;
    a.lastOutcome = CheckOutcome::kRefused;
    EXPECT_TRUE(SetInternetAddress(e, a));
    return e;
  }
  std::optional<InternetAddress> Saved(BbsEntry& working, const std::string& typed) {
    Type(typed);
    EXPECT_TRUE(EditEntry(ctx, working));
    EXPECT_TRUE(fake.link.fromCaller.empty()) << "keys left over";
    return ReadInternetAddress(working);
  }
};

// Up from field 1 reaches the address; every form of the grammar, and the primary phone left
// empty taking the host and the first service's port, cut to its 20 bytes.
TEST_F(AddressEditTest, EachTypedFormIsStoredAndFillsAnEmptyPrimaryPhone) {
  struct Case {
    const char* typed;
    const char* host;
    std::uint16_t telnet, ssh, rlogin;
    const char* phone;
  };
  const Case cases[] = {
      {"bbs.example.org", "bbs.example.org", 23, 0, 0, "bbs.example.org"},
      {"BBS.Example.ORG:2323", "bbs.example.org", 2323, 0, 0, "bbs.example.org:2323"},
      {"telnet://bbs.example.org:2323/", "bbs.example.org", 2323, 0, 0, "bbs.example.org:2323"},
      {"ssh://bbs.example.org:2222", "bbs.example.org", 0, 2222, 0, "bbs.example.org:2222"},
      {"rlogin://bbs.example.org", "bbs.example.org", 0, 0, 513, "bbs.example.org:513"},
      {" bbs.example.org telnet:23 ssh:2222 ", "bbs.example.org", 23, 2222, 0, "bbs.example.org"},
      {"[2001:DB8::1]:2323", "2001:db8::1", 2323, 0, 0, "[2001:db8::1]:2323"},
      {"telnet.a-long-board-name.example.org", "telnet.a-long-board-name.example.org", 23, 0, 0,
       "telnet.a-long-board-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BbsEntry working = Start();
    const std::optional<InternetAddress> a = Saved(working, kUp + std::string(c.typed) + kCtrlZ + "Y");
    ASSERT_TRUE(a);
    EXPECT_EQ((std::tuple{a->host, a->telnetPort, a->sshPort, a->rloginPort}),
              (std::tuple{std::string(c.host), c.telnet, c.ssh, c.rlogin}));
    EXPECT_EQ(a->lastChecked, 0);
    EXPECT_EQ(working.node1Phone, StoredText(c.phone, 20));
    EXPECT_EQ(working.entryId, 42);  // sealed to the id the entry has
  }

  // A phone the caller typed stays; Enter from the last flag reaches the address too.
  BbsEntry working = Start("555-0100");
  ASSERT_TRUE(Saved(working, std::string(21, '\r') + "bbs.example.org" + kCtrlZ + "Y"));
  EXPECT_EQ(VisibleText(working.node1Phone), "555-0100");
}

TEST_F(AddressEditTest, ARefusedAddressKeepsTheCallerInTheFieldWithTheReason) {
  BbsEntry working = Start();
  // Ctrl-Z from the refused text neither saves nor leaves the field.
  Type(kUp + std::string("bbs.example.org:99999") + kCtrlZ);
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  EXPECT_EQ(TrimRight(Row(21)), "               port 99999 is out of range: ports are 1 to 65535");
  EXPECT_EQ(fake.screen.At(18, 21).attr, Attribute(PcColour::kLightRed, PcColour::kBlack));
  EXPECT_EQ(Row(22).substr(14, 21), "bbs.example.org:99999");
  EXPECT_EQ(Sent().find("Save This Entry"), std::string::npos);

  // Nor does Ctrl-C: the keys after it still edit the address.
  BbsEntry again = Start();
  const std::optional<InternetAddress> a =
      Saved(again, kUp + std::string("bbs.example.org:99999") + kCtrlC + Back(5) + "2323" + kCtrlZ + "Y");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->telnetPort, 2323);
}

TEST_F(AddressEditTest, AReasonLongerThanTheHelpRowGoesOnUnderTheFieldAndIsClearedAfter) {
  const std::string typed = "bbs.example.org sssh:22";
  const std::string reason = ParseAddressText(typed).problem;
  ASSERT_GT(reason.size(), 79u);
  BbsEntry working = Start();
  Type(kUp + typed + "\r");
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  const std::string first = CleanField(Row(21)), second = CleanField(Row(23));
  EXPECT_LE(first.size(), 79u);
  EXPECT_EQ(first + " " + second, reason);
  EXPECT_EQ(Row(21)[79], ' ');

  // A shorter reason after it leaves nothing of the longer one's end.
  BbsEntry shorter = Start();
  Type(kUp + typed + "\r" + Back(8) + ":0\r");
  EXPECT_THROW(EditEntry(ctx, shorter), InputExhausted);
  EXPECT_EQ(CleanField(Row(21)), "port 0 is out of range: ports are 1 to 65535");
  EXPECT_EQ(TrimRight(Row(23)), "");

  // Mended, the address is left with Enter for field 1, whose help stands alone.
  BbsEntry mended = Start();
  Type(kUp + typed + "\r" + Back(8) + "\r");
  EXPECT_THROW(EditEntry(ctx, mended), InputExhausted);
  EXPECT_EQ(TrimRight(Row(23)), "");
  EXPECT_EQ(CleanField(Row(21)), "The name of the system you're adding");
}

TEST_F(AddressEditTest, EditingAnAddressKeepsItsCheckOnlyForTheSameHostAndPorts) {
  const BbsEntry stored = WithAddress("bbs.example.org:2323 ssh:22");
  BbsEntry working = stored;
  Type(std::string(kUp) + kCtrlC);
  EXPECT_FALSE(EditEntry(ctx, working));
  EXPECT_EQ(Row(22).substr(0, 50), "Internet Addr:bbs.example.org telnet:2323 ssh:22  ");

  // Saved untouched, or typed again in another form: the same bytes, results and all.
  for (const std::string& typed : {std::string(kCtrlZ) + "Y",
                                   kUp + Back(34) + "telnet://BBS.example.org:2323 ssh" + kCtrlZ + "Y"}) {
    working = stored;
    Saved(working, typed);
    EXPECT_EQ(working.reserved, stored.reserved);
  }
  // Another port is another address: checked never.
  working = stored;
  std::optional<InternetAddress> a = Saved(working, kUp + Back(2) + "2222" + kCtrlZ + "Y");
  ASSERT_TRUE(a);
  EXPECT_EQ((std::tuple{a->sshPort, a->lastAnswered, a->lastChecked, a->lastOutcome}),
            (std::tuple{std::uint16_t{2222}, 0, 0, CheckOutcome::kNone}));
  EXPECT_EQ(VisibleText(working.node1Phone), "555-0100");

  // Emptied: no address, the reserved bytes zero.
  working = stored;
  EXPECT_FALSE(Saved(working, kUp + Back(34) + kCtrlZ + "Y"));
  EXPECT_EQ(working.reserved, (std::array<std::uint8_t, 60>{}));
}

TEST_F(AddressEditTest, BytesAnotherProgramKeepsInTheReservedAreaStayWithoutAnAddress) {
  BbsEntry working = Filled();  // reserved bytes 0xAB ... 0xCD, no address
  Type(std::string(kUp) + kCtrlZ + "Y");
  ASSERT_TRUE(EditEntry(ctx, working));
  EXPECT_EQ(working.reserved, Filled().reserved);
}

TEST_F(AddressEditTest, TheAddressStandsInForTheRequiredPrimaryPhone) {
  BbsEntry working = Start();
  Type(kCtrlZ);
  EXPECT_THROW(EditEntry(ctx, working), InputExhausted);
  EXPECT_NE(Sent().find("!!! Required Field Left Blank !!!"), std::string::npos);
  EXPECT_EQ(CleanField(Row(21)), "The Number for the Primary Node");

  // A blank phone with an address saves.
  working = Start();
  ASSERT_TRUE(Saved(working, kUp + std::string("bbs.example.org") + kCtrlZ + "Y"));
}

TEST_F(AddressEditTest, WithAddressesOffFieldTwentyOneWrapsToFieldOne) {
  settings.internetAddresses = 0;
  BbsEntry working = WithAddress("bbs.example.org");
  const BbsEntry before = working;
  Saved(working, std::string(21, '\r') + "!" + kCtrlZ + "Y");
  EXPECT_EQ(VisibleText(working.bbsName), "Night Owl BBS!");
  EXPECT_EQ(working.reserved, before.reserved);
}

}  // namespace
}  // namespace brelk::screen_test
