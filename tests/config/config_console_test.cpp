// Configuration mode's screen routines: print-at, the key chooser and the field editor.
#include "config/config_console.h"

#include <functional>

#include "config_fixture.h"

namespace brelk {
namespace {

using testing_config::ConfigFixture;

struct Console : ConfigFixture {
  ConfigConsole console{platform};
  std::uint8_t Attr(int col, int row) const { return fake.screen.At(col, row).attr; }
};

TEST_F(Console, PrintAtCentresOnColumnZero) {
  console.PrintAt("abcd", Pos{0, 3}, PcColour::kYellow, PcColour::kBlack);
  EXPECT_EQ(At(38, 3, 4), "abcd");
  console.PrintAt("abc", Pos{0, 4}, PcColour::kYellow, PcColour::kBlue);
  EXPECT_EQ(At(39, 4, 3), "abc");
  EXPECT_EQ(Attr(39, 4), 0x1E);
}

TEST_F(Console, KeyChooserUpperCasesAndWaitsForAValidKey) {
  fake.keyboard.Type("xq");
  fake.keyboard.PressExtended(scan::kF1);
  fake.keyboard.Type("e");
  EXPECT_EQ(console.KeyChooser("ECQ"), 'Q');
  EXPECT_EQ(console.KeyChooser("ECQ"), 'E');
  EXPECT_EQ(fake.keyboard.Pending(), 0u);
  EXPECT_GT(fake.presenter.forced, 0);  // drawn before waiting
}

struct EditCase {
  const char* name;
  std::string stored;
  int maxLen;
  std::string typed;
  std::string result;
  std::size_t keysLeft = 0;
};

TEST_F(Console, FieldEditorKeys) {
  const EditCase cases[] = {
      {"appends and ends on Enter", "ab", 5, "cd\r", "abcd "},
      {"a character past the limit is ignored", "1234", 5, "56\r", "12345"},
      {"backspace removes the last character", "abc", 5, "\b\bx\r", "ax   "},
      {"backspace on an empty value changes nothing", "", 3, "\b\b\bz\r", "z  "},
      {"blanks and zero bytes around the value are cleaned", std::string("\0 ab \0", 6), 4, "\r", "ab  "},
      {"one-character field takes a key and ends", "1", 1, "2x", "2", 1},
      {"control keys are ignored", "a", 4, std::string("\x1b\x03\t\x7f", 4) + "b\r", "ab  "},
  };
  for (const EditCase& c : cases) {
    fake.keyboard = FakeKeyboard();
    fake.keyboard.PressExtended(scan::kLeft);  // extended keys never edit
    fake.keyboard.Type(c.typed);
    EXPECT_EQ(console.FieldEditor(c.stored, Pos{26, 5}, c.maxLen, PcColour::kBrightWhite), c.result) << c.name;
    EXPECT_EQ(fake.keyboard.Pending(), c.keysLeft) << c.name;
  }
}

TEST_F(Console, FieldEditorShowsTheFieldWhiteOnBlueThenInItsColourOnBlack) {
  fake.keyboard.Type("de");
  // Look at the screen while the editor waits for Enter: the multitasker runs while no key waits.
  std::string during;
  std::uint8_t duringAttr = 0;
  bool cursorShown = false;
  int cursorCol = 0;
  testing_config::PeekingMultitasker peek;
  Platform p = With(peek);
  ConfigConsole c(p);
  peek.peek = [&] {
    during = At(24, 6, 8);
    duringAttr = Attr(29, 6);
    cursorShown = fake.screen.CursorVisible();
    cursorCol = fake.screen.CursorCol();
    fake.keyboard.Type("\r");
  };
  EXPECT_EQ(c.FieldEditor("abc", Pos{24, 6}, 8, PcColour::kYellow), "abcde   ");
  EXPECT_EQ(during, "abcde   ");
  EXPECT_EQ(duringAttr, 0x1F);
  EXPECT_TRUE(cursorShown);
  EXPECT_EQ(cursorCol, 29);
  EXPECT_EQ(Attr(24, 6), 0x0E);
  EXPECT_EQ(Attr(31, 6), 0x0E);
  EXPECT_FALSE(fake.screen.CursorVisible());
}

TEST_F(Console, FieldEditorWidensTheBlueFieldFiveCellsPerEscape) {
  fake.keyboard.Type("\r");
  console.FieldEditor("\x1b[1m", Pos{10, 7}, 6, PcColour::kBrightWhite);
  // The blue field ran to column 10 + 6 + 5 - 1; the value is then printed over its first cells.
  EXPECT_EQ(fake.screen.At(20, 7).attr, 0x1F);
  EXPECT_EQ(fake.screen.At(21, 7).attr, 0x07);
  EXPECT_EQ(fake.screen.At(15, 7).attr, 0x0F);
}

TEST_F(Console, WaitEndsAfterTheTimeOrOnAKey) {
  const std::int32_t start = fake.clock.Ticks();
  console.Wait(5);
  EXPECT_GE(fake.clock.Ticks() - start, TicksForSeconds(5));
  EXPECT_LE(fake.clock.Ticks() - start, TicksForSeconds(5) + 1);

  fake.keyboard.Type("k");
  const std::int32_t before = fake.clock.Ticks();
  console.Wait(5);
  EXPECT_EQ(fake.clock.Ticks(), before);
  EXPECT_EQ(fake.keyboard.Pending(), 0u);
}

TEST_F(Console, WaitCountsAcrossMidnight) {
  fake.clock.SetTicks(kTicksPerDay - 10);
  console.Wait(1);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(1) - 10);
  EXPECT_LT(fake.clock.Ticks(), 100);
}

}  // namespace
}  // namespace brelk
