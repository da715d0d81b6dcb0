// The entry form's field editor on the fake platform: a table of key scripts and the entry each
// must leave behind (required fields, the speed and megabytes rules, feature texts, wrap-around,
// redraw, cancel), and the stamp a save puts on the entry.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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

}  // namespace
}  // namespace brelk::screen_test
