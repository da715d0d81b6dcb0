// The entry form on the fake platform: the fixed layout of each mode as the local screen shows
// it, the values FillForm writes (cut widths, numbers, flags, date), and the RIP scene order.
#include "screens/form_engine.h"

#include <gtest/gtest.h>

#include "core/text.h"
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

}  // namespace
}  // namespace brelk::screen_test
