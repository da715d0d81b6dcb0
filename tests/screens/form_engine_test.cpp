// The entry form on the fake platform: the fixed layout of each mode as the local screen shows
// it, the values FillForm writes (cut widths, numbers, flags, date), and the RIP scene order.
#include "screens/form_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/text.h"
#include "database/internet_address.h"
#include "screen_fixture.h"

namespace brelk::screen_test {
namespace {

class FormDrawTest : public ScreenTest {};

std::string Cut(const std::string& row, int col, int width) {
  return row.substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(width));
}

TEST_F(FormDrawTest, AddModeLayout) {
  ShowForm(ctx, FormMode::kAdd);
  EXPECT_EQ(state.procedureLabel, "ShowForm");
  EXPECT_EQ(clearer.clears, 1);
  EXPECT_NE(Row(4).find("<Arrows> = Move   Ctrl-Z = Save/Exit   Ctrl-C = Cancel  Ctrl-R = Redraw"), std::string::npos);
  EXPECT_EQ(Row(5).find("System Information"), 30u);  // column 31
  EXPECT_EQ(static_cast<unsigned char>(Row(5)[0]), 205);
  EXPECT_EQ(fake.screen.At(1, 5).attr, Attribute(PcColour::kDarkGrey, PcColour::kBlack));
  EXPECT_EQ(Row(6).find("Form:"), std::string::npos);
  EXPECT_EQ(Cut(Row(6), 1, 14), "BBS Name     :");
  EXPECT_EQ(Cut(Row(7), 50, 8), "Updated:");
  EXPECT_EQ(Cut(Row(13), 24, 14), "Megs HD Space:");
  EXPECT_EQ(Cut(Row(19), 60, 13), "V.34 Modems :");
  EXPECT_EQ(fake.screen.At(1, 6).attr, Attribute(PcColour::kYellow, PcColour::kBlack));
  EXPECT_EQ(Row(17).find("Flags"), 37u);
  EXPECT_EQ(static_cast<unsigned char>(Row(20)[76]), 205);
  EXPECT_EQ(Row(20)[77], ' ');
}

TEST_F(FormDrawTest, ShowingModesHaveTheFormSlotAndTheirOwnHelp) {
  ShowForm(ctx, FormMode::kShow);
  EXPECT_EQ(Cut(Row(6), 53, 5), "Form:");
  EXPECT_EQ(TrimRight(Row(4)), "");

  ShowForm(ctx, FormMode::kFull);
  EXPECT_NE(Row(4).find("[N]ext  [P]rev  [F]irst  [L]ast  [J]ump  [Q]uit"), std::string::npos);

  // A RIP caller gets the scene before the screen is cleared, and no key-help line.
  state.caller.rip = true;
  fake.files.files["QOVFULL.RIP"] = "!|scene\r\n";
  Sent();
  ShowForm(ctx, FormMode::kFull);
  EXPECT_NE(Sent().find("!|scene"), std::string::npos);
  EXPECT_EQ(TrimRight(Row(4)), "");
}

TEST_F(FormDrawTest, FillFormCutsAndFormatsValues) {
  BbsEntry e;
  e.bbsName = std::string(40, 'N');
  e.sysop = "Sysop With A Long Name Of 25";
  e.location = "Springfield";
  e.node1Phone = std::string("555-0100\0\0", 10);
  e.maxBaud = 28800;
  e.hdMegs = 0;
  e.cdRoms = 7;
  e.flags = feature::kCallBack | feature::kV34;
  e.updated = 35424;  // 12/25/1996
  e.enteredBy = "Jane Caller";
  ShowForm(ctx, FormMode::kShow);
  FillForm(ctx, e);
  EXPECT_EQ(state.procedureLabel, "Fill Form");
  EXPECT_EQ(Cut(Row(6), 15, 38), std::string(38, 'N'));
  EXPECT_EQ(Cut(Row(8), 15, 21), "Sysop With A Long Na ");
  EXPECT_EQ(Cut(Row(10), 15, 20), "555-0100            ");
  EXPECT_EQ(Cut(Row(13), 15, 5), "28800");
  EXPECT_EQ(Cut(Row(13), 38, 5), "0    ");
  EXPECT_EQ(Cut(Row(13), 58, 3), "7  ");
  EXPECT_EQ(Row(18)[12], 'Y');
  EXPECT_EQ(Row(18)[31], ' ');
  EXPECT_EQ(Row(19)[72], 'Y');
  EXPECT_EQ(Cut(Row(7), 59, 10), "12/25/1996");
  EXPECT_EQ(Cut(Row(8), 59, 11), "Jane Caller");
  EXPECT_EQ(fake.screen.At(15, 6).attr, Attribute(PcColour::kBrightWhite, PcColour::kBlack));
  EXPECT_EQ(Sent().find('\0'), std::string::npos);
}

// An entry with every kind of field set and an address in its reserved bytes, checked, refused
// at the last check and answering once before.
BbsEntry WithAddress() {
  BbsEntry e;
  ClearEntry(e, "Old Owner");
  e.entryId = 42;
  e.bbsName = "Night Owl BBS";
  e.location = "Springfield, IL";
  e.sysop = "Ann Sysop";
  e.software = "Wildcat 4";
  e.node1Phone = "555-0100";
  e.node2Phone = "bbs.example.org";
  e.netAddress = "1:282/1";
  e.comment1 = "Open all night";
  e.maxBaud = 28800;
  e.hdMegs = 500;
  e.cdRoms = 2;
  e.flags = feature::kCallBack | feature::kV34;
  e.updated = 35000;
  InternetAddress a;
  a.host = "bbs.example.org";
  a.telnetPort = 2323;
  a.sshPort = 22;
  a.lastAnswered = 45000;  // 03/15/2023
  a.lastChecked = 45001;
  a.lastOutcome = CheckOutcome::kRefused;
  EXPECT_TRUE(SetInternetAddress(e, a));
  return e;
}

// The held bytes: each "\xNN" one byte, "\\" a backslash, line ends none (they only break the
// file before each cursor move, to be read and compared by eye).
std::string HeldBytes(const std::string& name) {
  std::ifstream in(std::string(BRELK_SCREENS_TEST_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string held = text.str();
  std::string bytes;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i] == '\n') continue;
    if (held[i] != '\\') {
      bytes += held[i];
    } else if (held[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else {
      bytes += static_cast<char>(std::stoi(held.substr(i + 2, 2), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

// With internet addresses off (every QOVCFG.DAT from before them), the caller gets the bytes the
// door sent before addresses existed, to the byte, for an entry that carries one: the viewer's
// form, the zoom's, and an edit that goes round every field, saved.
TEST_F(FormDrawTest, WithAddressesOffTheFormsAreTheBytesTheyWere) {
  const BbsEntry e = WithAddress();
  ShowForm(ctx, FormMode::kFull);
  FillForm(ctx, e);
  ShowForm(ctx, FormMode::kShow);
  FillForm(ctx, e);
  BbsEntry working = e;
  Type(std::string(21, '\r') + "!\x1a" "Y");
  ASSERT_TRUE(EditEntry(ctx, working));
  const std::string held = HeldBytes("form_bytes_addresses_off.txt");
  ASSERT_GT(held.size(), 10000u);
  EXPECT_EQ(Sent(), held);
  EXPECT_EQ(working.reserved, e.reserved);
  EXPECT_EQ(VisibleText(working.bbsName), "Night Owl BBS!");
}

struct CheckCase {
  const char* name;
  std::int32_t answered, checked;
  CheckOutcome outcome;
  const char *row9, *row10;  // columns 45 to 78
};

// With addresses on, the showing modes: the address on row 22, and once checked the date it last
// answered and how the last check ended when it did not answer; blanks over both otherwise, since
// the viewer fills each entry into the form the last one left.
TEST_F(FormDrawTest, WithAddressesOnTheFormShowsTheAddressAndItsLastCheck) {
  settings.internetAddresses = -1;
  const std::string none(34, ' ');
  const CheckCase cases[] = {
      {"NeverChecked", 0, 0, CheckOutcome::kNone, "", ""},
      {"Answered", 45000, 45000, CheckOutcome::kAnswered, "Last Answered: 03/15/2023", ""},
      {"RefusedAfterAnswering", 45000, 45001, CheckOutcome::kRefused, "Last Answered: 03/15/2023",
       "Last Check   : Refused"},
      {"NeverAnswered", 0, 45001, CheckOutcome::kNoSuchHost, "", "Last Check   : No Such Host"},
      {"TimedOut", 0, 45001, CheckOutcome::kTimedOut, "", "Last Check   : No Answer"},
      {"Silent", 0, 45001, CheckOutcome::kSilent, "", "Last Check   : Silent"},
      {"Unreachable", 45000, 45001, CheckOutcome::kUnreachable, "Last Answered: 03/15/2023", "Last Check   : Unreachable"},
      {"LookupFailed", 0, 45001, CheckOutcome::kLookupFailed, "", "Last Check   : Lookup Failed"},
  };
  for (FormMode mode : {FormMode::kFull, FormMode::kShow}) {
    ShowForm(ctx, mode);
    EXPECT_EQ(Cut(Row(22), 1, 14), "Internet Addr:");
    EXPECT_EQ(fake.screen.At(1, 22).attr, Attribute(PcColour::kYellow, PcColour::kBlack));
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(c.name);
      BbsEntry e = WithAddress();
      InternetAddress a = *ReadInternetAddress(e);
      a.lastAnswered = c.answered;
      a.lastChecked = c.checked;
      a.lastOutcome = c.outcome;
      ASSERT_TRUE(SetInternetAddress(e, a));
      FillForm(ctx, WithAddress());  // the form as the entry before left it
      FillForm(ctx, e);
      EXPECT_EQ(TrimRight(Cut(Row(22), 15, 66)), "bbs.example.org telnet:2323 ssh:22");
      EXPECT_EQ(Cut(Row(9), 45, 34), Cut(std::string(c.row9) + none, 1, 34));
      EXPECT_EQ(Cut(Row(10), 45, 34), Cut(std::string(c.row10) + none, 1, 34));
      EXPECT_EQ(Cut(Row(9), 15, 20), "Wildcat 4           ");  // beside them, as it was
    }
    // The last case's outcome: a label as the form's others, the value as its values.
    EXPECT_EQ(fake.screen.At(45, 10).attr, Attribute(PcColour::kYellow, PcColour::kBlack));
    EXPECT_EQ(fake.screen.At(60, 10).attr, Attribute(PcColour::kBrightWhite, PcColour::kBlack));
  }

  // An entry without an address of its own (a host typed as its phone does not count) shows none.
  BbsEntry plain = WithAddress();
  ClearInternetAddress(plain);
  FillForm(ctx, plain);
  EXPECT_EQ(Cut(Row(22), 15, 66), std::string(66, ' '));
  EXPECT_EQ(Cut(Row(9), 45, 36), std::string(36, ' '));
  EXPECT_EQ(Cut(Row(10), 45, 36), std::string(36, ' '));
  // Nor does one whose address is sealed to another entry's id.
  BbsEntry moved = WithAddress();
  moved.entryId = 43;
  FillForm(ctx, moved);
  EXPECT_EQ(Cut(Row(22), 15, 66), std::string(66, ' '));
}

TEST(PhoneTextForAddress, HostAndThePortOfTheFirstService) {
  struct Case {
    const char* host;
    std::uint16_t telnet, ssh, rlogin;
    const char* phone;
  };
  for (const Case& c : {Case{"bbs.example.org", 23, 2222, 0, "bbs.example.org"},
                        Case{"bbs.example.org", 2323, 0, 0, "bbs.example.org:2323"},
                        Case{"bbs.example.org", 0, 22, 513, "bbs.example.org:22"},
                        Case{"bbs.example.org", 0, 0, 513, "bbs.example.org:513"},
                        Case{"2001:db8::1", 23, 0, 0, "[2001:db8::1]"},
                        Case{"2001:db8::1", 0, 2222, 0, "[2001:db8::1]:2222"}}) {
    InternetAddress a;
    a.host = c.host;
    a.telnetPort = c.telnet;
    a.sshPort = c.ssh;
    a.rloginPort = c.rlogin;
    EXPECT_EQ(PhoneTextForAddress(a), c.phone);
  }
}

}  // namespace
}  // namespace brelk::screen_test
