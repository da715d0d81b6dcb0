// The menu engine on the fake platform: the box as the local interpreter draws it (which is
// what an ANSI caller sees), navigation, hot keys, the pointer and redraw, and the text helpers.
#include "screens/menu_engine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "terminal/key_reader.h"
#include "terminal/supervision_hooks.h"
#include "terminal/terminal.h"

namespace brelk {
namespace {

// Attributes as the PC text screen holds them: background << 4 | foreground.
constexpr std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>(bg << 4 | fg); }
constexpr std::uint8_t kShadowAttr = Attr(8, 0);
constexpr unsigned char kTriangle = 16, kDoubleAngle = 175;

// Stands in for the supervisor: notes the procedure label at every wait and fails a test that
// makes the menu wait for a key that was never typed (instead of hanging).
class ScriptedHooks : public SupervisionHooks {
 public:
  ScriptedHooks(FakePlatform& fake, CallState& state) : fake_(fake), state_(state) {}
  void TimeCheck() override {}
  void IdleChecks() override {}
  void IdleWait() override {
    labels.push_back(state_.procedureLabel);
    if (!fake_.keyboard.KeyWaiting() && !fake_.link.ByteReceived())
      throw std::logic_error("the menu waited for a key the test never typed");
  }
  int SysopFunctionKey(int code) override { return code; }
  void StartClock(std::int32_t) override {}
  std::vector<std::string> labels;

 private:
  FakePlatform& fake_;
  CallState& state_;
};

std::vector<std::string> MainMenu() {
  return {"Main Menu",
          "&Add a BBS to the Database",
          "&Edit BBS in the Database",
          "&Kill a BBS from the Database",
          "",
          "&Search for a BBS",
          "&View BBS Entries",
          "&Browse Condensed Listing",
          "",
          "&Quit back to the BBS"};
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal.SetGraphics("1");
    terminal.SetEmulation(Emulation::kAnsi);
    terminal.SetHooks(&hooks);
    fake.link.open = true;
  }

  // Fills the caller's window with 'x' so that what the menu leaves alone can be seen.
  void FillScreen() {
    for (int row = 1; row <= 23; ++row) fake.screen.PutText(1, row, std::string(80, 'x'), 7);
  }

  // items[0] is the title. The choice in and out as the text the menu's callers once passed
  // ("003" in, "03" or "-1" out).
  std::string Run(const std::vector<std::string>& items, int col, int topRow, MenuStyle style, std::string choiceText) {
    const std::vector<std::string_view> listed(items.begin() + 1, items.end());
    const int choice = DoMenu(ctx, MenuDescription{.at = Pos{col, topRow},
                                                   .title = items[0],
                                                   .items = listed,
                                                   .style = style,
                                                   .startItem = NumericValue(choiceText)});
    return choice == kMenuEscape ? "-1" : ZeroPad(choice, 2);
  }
  std::string RunMain(std::string choice, MenuStyle style = MenuStyle::kClearAround) {
    std::vector<std::string> items = MainMenu();
    return Run(items, 22, 5, style, std::move(choice));
  }

  Cell At(int col, int row) const { return fake.screen.At(col, row); }

  FakePlatform fake;
  Platform platform = fake.platform();
  Terminal terminal{platform};
  CallState state;
  KeyReader keys{terminal, state.caller};
  ScriptedHooks hooks{fake, state};
  // The rest of a screen's context, which the menu does not use.
  struct NoHeader : ScreenClearer {
    void ClearScreenWithHeader(bool) override {}
  } header;
  struct NoRetry : LockRetryGate {
    bool RetryAfterLock() override { return false; }
  } gate;
  BbsDataFile data{fake.files, state, gate};
  ProgramSettings settings;
  ScreenContext ctx{terminal, keys, header, data, settings, state};
};

// Items of up to 29 characters give an inner width of 33, one of 40 ("&" counted) of 44.
struct BoxCase {
  std::string longItem;
  int inner;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << "inner width " << c.inner; }

class MenuBoxTest : public MenuTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MenuBoxTest, BoxGeometryAndColours) {
  const BoxCase& c = GetParam();
  const int col = 10, top = 3;
  std::vector<std::string> items = {"Pick", "&First", "", c.longItem};
  const int n = 3;
  FillScreen();
  fake.keyboard.Type("\r");
  EXPECT_EQ(Run(items, col, top, MenuStyle::kBoxOnly, ""), "01");

  const int w = c.inner;
  // Box: rows top .. top+n+4, columns col+1 .. col+w; everything else is untouched.
  for (int row = top; row <= top + n + 4; ++row) {
    for (int x = col + 1; x <= col + w; ++x) EXPECT_EQ(At(x, row).attr >> 4, 1) << "row " << row << " col " << x;
    EXPECT_EQ(At(col + w + 1, row).ch, 'x') << "row " << row;
  }
  EXPECT_EQ(At(col - 1, top).ch, 'x');
  // Shadow: the column col from the second row down, and the row below the box from col on.
  EXPECT_EQ(At(col, top), (Cell{' ', 7}));
  for (int row = top + 1; row <= top + n + 5; ++row) EXPECT_EQ(At(col, row), (Cell{176, kShadowAttr})) << row;
  for (int x = col; x < col + w; ++x) EXPECT_EQ(At(x, top + n + 5), (Cell{176, kShadowAttr})) << x;
  EXPECT_EQ(At(col + w, top + n + 5).ch, 'x');
  EXPECT_EQ(At(col, top + n + 6).ch, 'x');

  // Line 1: upper half blocks, bright cyan; line 2: the title centred, bright yellow; line 3:
  // double lines, black; line 4: the key help centred on the item width, bright green.
  EXPECT_EQ(At(col + 1, top), (Cell{223, Attr(11, 1)}));
  EXPECT_EQ(At(col + w, top), (Cell{223, Attr(11, 1)}));
  const int titleAt = col + 1 + (w - 4) / 2;
  EXPECT_EQ(fake.screen.RowText(top + 1).substr(static_cast<std::size_t>(titleAt - 1), 4), "Pick");
  EXPECT_EQ(At(titleAt, top + 1).attr, Attr(14, 1));
  EXPECT_EQ(At(col + 1, top + 2), (Cell{205, Attr(0, 1)}));
  const int helpAt = col + 1 + (w - 4 - 16) / 2;
  EXPECT_EQ(fake.screen.RowText(top + 3).substr(static_cast<std::size_t>(helpAt - 1), 20), "^C=Cursor  ^R=Redraw");
  EXPECT_EQ(At(helpAt, top + 3).attr, Attr(10, 1));
  // Items: text from col+3 in bright white, the hot key bright red, "&" not shown; a separator
  // is a single line across the item width.
  EXPECT_EQ(fake.screen.RowText(top + 4).substr(static_cast<std::size_t>(col + 2), 6), "First ");
  EXPECT_EQ(At(col + 3, top + 4), (Cell{'F', Attr(12, 1)}));
  EXPECT_EQ(At(col + 4, top + 4), (Cell{'i', Attr(15, 1)}));
  EXPECT_EQ(At(col + 2, top + 5), (Cell{' ', Attr(0, 1)}));
  EXPECT_EQ(At(col + 3, top + 5), (Cell{196, Attr(0, 1)}));
  EXPECT_EQ(At(col + w - 2, top + 5), (Cell{196, Attr(0, 1)}));
  EXPECT_EQ(At(col + w - 1, top + 5).ch, ' ');
  // The pointer: a bright red triangle in the blank left of the current item.
  EXPECT_EQ(At(col + 2, top + 4), (Cell{kTriangle, Attr(12, 1)}));
  // The last line is blank blue.
  EXPECT_EQ(At(col + w, top + n + 4), (Cell{' ', Attr(7, 1)}));
}

INSTANTIATE_TEST_SUITE_P(Widths, MenuBoxTest,
                         ::testing::Values(BoxCase{std::string(29, 'a'), 33},
                                           BoxCase{"&" + std::string(39, 'b'), 44}),
                         [](const auto& test) { return "InnerWidth" + std::to_string(test.param.inner); });

// The bytes the caller receives for a small style-3 menu, written out sequence by sequence:
// the order of the colour changes matters to terminals that the local picture cannot show.
TEST_F(MenuTest, StyleThreeSendsTheBoxByteForByte) {
  std::vector<std::string> items = {"T", "&Go", "", "&Hi"};
  fake.link.CallerTypes("2\r");
  EXPECT_EQ(Run(items, 2, 12, MenuStyle::kClearAround, ""), "03");
  terminal.Flush();

  const std::string e = "\x1b[";
  auto at = [&](int row, int col) { return e + std::to_string(row) + ";" + std::to_string(col) + "H"; };
  auto times = [](int n, unsigned char c) { return std::string(static_cast<std::size_t>(n), static_cast<char>(c)); };
  const std::string blue = e + "0m" + e + "44m";
  const std::string shade = e + "0m" + e + "1m" + e + "30m" + times(1, 176);
  const std::string eol = e + "0m" + e + "K";
  const std::vector<std::string> lines = {
      e + "1m" + e + "36m" + times(33, 223),
      e + "1m" + e + "33m" + std::string(16, ' ') + "T" + std::string(16, ' '),
      e + "30m" + times(33, 205),
      e + "44m" + e + "1m" + e + "32m" + std::string(6, ' ') + "^C=Cursor  ^R=Redraw" + std::string(7, ' '),
      e + "1m" + e + "37m  " + e + "31mG" + e + "37mo" + std::string(27, ' ') + "  ",
      e + "30m  " + times(29, 196) + "  ",
      e + "1m" + e + "37m  " + e + "31mH" + e + "37mi" + std::string(27, ' ') + "  ",
      std::string(33, ' ')};
  std::string expected;
  for (std::size_t j = 0; j < lines.size(); ++j)
    expected += at(12 + static_cast<int>(j), 2) + (j == 0 ? e + "0m " : shade) + blue + lines[j] + eol;
  expected += at(20, 2) + e + "0m" + e + "1m" + e + "30m" + times(33, 176) + eol;
  // Row 21 stays; rows from topRow + n + 7 = 22 to 23 are cleared.
  expected += at(22, 1) + e + "K" + at(23, 1) + e + "K";
  const std::string pointer = e + "44m" + e + "1m";
  expected += pointer + at(16, 4) + e + "31m" + times(1, 16);
  expected += pointer + at(16, 4) + " " + at(18, 4) + e + "31m" + times(1, 16);
  EXPECT_EQ(fake.link.sent, expected);
}

TEST_F(MenuTest, StyleThreeClearsRightOfTheBoxAndTheRowsBelow) {
  FillScreen();
  fake.keyboard.Type("\r");
  RunMain("");
  // Box rows 5-18, shadow row 19; rows 21-23 cleared, row 20 left as it was.
  for (int row = 5; row <= 19; ++row) {
    EXPECT_EQ(At(21, row).ch, 'x') << row;                                       // left of the menu
    EXPECT_EQ(fake.screen.RowText(row).substr(55), std::string(25, ' ')) << row;  // right of it
  }
  EXPECT_EQ(At(22, 19).ch, 176);
  EXPECT_EQ(At(54, 19).ch, 176);
  EXPECT_EQ(fake.screen.RowText(20), std::string(80, 'x'));
  for (int row = 21; row <= 23; ++row) EXPECT_EQ(fake.screen.RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(fake.screen.RowText(4), std::string(80, 'x'));
}

TEST_F(MenuTest, StyleTwoErasesTheMenuAreaBeforeReturning) {
  std::vector<std::string> items = {"Sort Options", "By &Name", "By &Phone", "", "By &Update", "By &Baud"};
  FillScreen();
  fake.keyboard.Type("p");
  EXPECT_EQ(Run(items, 42, 9, MenuStyle::kEraseAfter, ""), "02");
  // Rows 9-19 from column 42 over width + 7 = 36 columns; column 78 and the rows around stay.
  for (int row = 9; row <= 19; ++row) {
    EXPECT_EQ(fake.screen.RowText(row).substr(41, 36), std::string(36, ' ')) << row;
    EXPECT_EQ(At(41, row).ch, 'x') << row;
    EXPECT_EQ(At(78, row).ch, 'x') << row;
  }
  EXPECT_EQ(fake.screen.RowText(8), std::string(80, 'x'));
  EXPECT_EQ(fake.screen.RowText(20), std::string(80, 'x'));
}

// Moves over the main menu (items 4 and 8 are separators), with the caller's and the local
// arrow keys and the digits; Enter hands back the item reached.
struct NavCase {
  const char* name;
  std::string start;
  std::string callerBytes;
  std::vector<std::uint8_t> localScans;
  std::string expected;
};

void PrintTo(const NavCase& c, std::ostream* os) { *os << c.name; }

class MenuNavigationTest : public MenuTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(MenuNavigationTest, LandsOnTheExpectedItem) {
  const NavCase& c = GetParam();
  for (std::uint8_t s : c.localScans) fake.keyboard.PressExtended(s);
  fake.link.CallerTypes(c.callerBytes + "\r");
  EXPECT_EQ(RunMain(c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MenuNavigationTest,
    ::testing::Values(NavCase{"EmptyStartsOnOne", "", "", {}, "01"},
                      NavCase{"ZeroStartsOnOne", "0", "", {}, "01"},
                      NavCase{"StartsOnThree", "003", "", {}, "03"},
                      NavCase{"DownFromThreeSkipsSeparator", "003", "\x1b[B", {}, "05"},
                      NavCase{"UpFromFiveSkipsSeparator", "005", "\x1b[A", {}, "03"},
                      NavCase{"DownFromNineWraps", "009", "2", {}, "01"},
                      NavCase{"UpFromOneWraps", "001", "8", {}, "09"},
                      NavCase{"DownOverSecondSeparator", "007", "2", {}, "09"},
                      NavCase{"LocalArrows", "001", "", {scan::kDown, scan::kDown, scan::kDown, scan::kUp}, "03"},
                      NavCase{"OtherExtendedKeysIgnored", "002", "\x1b[C", {scan::kLeft, scan::kF5}, "02"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MenuTest, HotKeysAnswerInEitherCaseAndShowWithoutTheMarker) {
  struct Case {
    std::string key;
    std::string expected;
  };
  for (const Case& c : {Case{"a", "01"}, Case{"A", "01"}, Case{"q", "09"}, Case{"B", "07"}, Case{"~", "-1"},
                        Case{"z\r", "01"}, Case{"1x!\r", "01"}}) {
    SCOPED_TRACE(c.key);
    std::vector<std::string> items = MainMenu();
    fake.link.CallerTypes(c.key);
    EXPECT_EQ(Run(items, 22, 5, MenuStyle::kClearAround, ""), c.expected);
    terminal.Flush();
    EXPECT_NE(fake.link.TakeSent().find("\x1b[31mA\x1b[37mdd a BBS to the Database"), std::string::npos);
    EXPECT_EQ(fake.screen.RowText(9).substr(24, 25), "Add a BBS to the Database");
    EXPECT_EQ(At(25, 9), (Cell{'A', Attr(12, 1)}));
  }
}

TEST_F(MenuTest, ALowerCaseHotKeyAndTheRedrawAliasMatchTheUpperCasedKey) {
  std::vector<std::string> items = {"Test", "&one", "&Redo"};
  fake.keyboard.PressExtended(99);  // -99 reads as "R"
  EXPECT_EQ(Run(items, 1, 1, MenuStyle::kBoxOnly, ""), "02");
  fake.link.CallerTypes("O");
  items = {"Test", "&one", "&Redo"};
  EXPECT_EQ(Run(items, 1, 1, MenuStyle::kBoxOnly, ""), "01");
}

TEST_F(MenuTest, CtrlCCyclesThePointerShape) {
  struct Case {
    int presses;
    unsigned char shape;
  };
  for (const Case& c : {Case{1, kDoubleAngle}, Case{2, '>'}, Case{3, kTriangle}}) {
    SCOPED_TRACE(c.presses);
    fake.link.CallerTypes(std::string(static_cast<std::size_t>(c.presses), '\x03') + "\r");
    EXPECT_EQ(RunMain("002"), "02");
    EXPECT_EQ(At(24, 10), (Cell{c.shape, Attr(12, 1)}));
  }
}

TEST_F(MenuTest, MovingBlanksTheOldPointer) {
  fake.link.CallerTypes("22\r");
  EXPECT_EQ(RunMain(""), "03");
  EXPECT_EQ(At(24, 9).ch, ' ');
  EXPECT_EQ(At(24, 10).ch, ' ');
  EXPECT_EQ(At(24, 11).ch, kTriangle);
}

TEST_F(MenuTest, CtrlRRedrawsWithThePointerBackOnTheStartingItem) {
  // Start on 2, move to 5, change the shape, then redraw: Enter chooses 2 again.
  fake.link.CallerTypes("222\x03\x12");
  fake.link.CallerTypes("\r");
  EXPECT_EQ(RunMain("002"), "02");
  EXPECT_EQ(At(24, 10), (Cell{kTriangle, Attr(12, 1)}));
  EXPECT_EQ(At(24, 14).ch, ' ');
  // The box was sent twice: two title lines reached the caller.
  const std::string& sent = fake.link.sent;
  const std::string title = CenterText("Main Menu", 33);
  std::size_t count = 0;
  for (std::size_t p = sent.find(title); p != std::string::npos; p = sent.find(title, p + 1)) ++count;
  EXPECT_EQ(count, 2u);
}

// What the box stands on is drawn again before the box at a redraw (and only then), so the
// whole screen comes back: here a screen of 'u'.
TEST_F(MenuTest, ARedrawDrawsWhatTheBoxStandsOnFirst) {
  const std::vector<std::string> items = MainMenu();
  const std::vector<std::string_view> listed(items.begin() + 1, items.end());
  int unders = 0;
  const MenuDescription menu{.at = Pos{22, 5},
                             .title = items[0],
                             .items = listed,
                             .style = MenuStyle::kBoxOnly,
                             .drawUnder = [&] {
                               ++unders;
                               for (int row = 1; row <= 23; ++row) {
                                 terminal.TerminalGotoXY(Pos{1, row});
                                 terminal.TerminalWrite(std::string(80, 'u'));
                               }
                             }};
  fake.link.CallerTypes("\r");
  EXPECT_EQ(DoMenu(ctx, menu), 1);
  EXPECT_EQ(unders, 0) << "the first drawing stands on the screen as it is";
  fake.link.CallerTypes("\x12\r");
  EXPECT_EQ(DoMenu(ctx, menu), 1);
  EXPECT_EQ(unders, 1);
  EXPECT_EQ(At(1, 1).ch, 'u');
  EXPECT_EQ(At(24, 9), (Cell{kTriangle, Attr(12, 1)})) << "the box and pointer over it";
  EXPECT_EQ(fake.screen.RowText(12).substr(0, 21), std::string(21, 'u'));
}

// A menu drawn again as DoMenu left it: the pointer where it stood and in its shape, though a
// hot key made the choice elsewhere.
TEST_F(MenuTest, DrawMenuShowsTheMenuAsItWasLeft) {
  const std::vector<std::string> items = MainMenu();
  const std::vector<std::string_view> listed(items.begin() + 1, items.end());
  const MenuDescription menu{.at = Pos{22, 5}, .title = items[0], .items = listed, .style = MenuStyle::kClearAround};
  fake.link.CallerTypes("2\x03v");
  MenuPointer left;
  EXPECT_EQ(DoMenu(ctx, menu, left), 6);
  EXPECT_EQ(left.item, 2);
  EXPECT_EQ(left.shape, kDoubleAngle);
  // As the screen looks: a blank shows its background only.
  auto shown = [&] {
    std::vector<Cell> cells;
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col) {
        Cell c = At(col, row);
        if (c.ch == ' ') c.attr &= 0x70;
        cells.push_back(c);
      }
    }
    return cells;
  };
  const std::vector<Cell> asLeft = shown();
  fake.screen.ClearWindow(1, 1, 80, 23, 7);
  DrawMenu(ctx, menu, left);
  EXPECT_EQ(shown(), asLeft);
}

TEST_F(MenuTest, ProcedureLabelWhileUpAndRestoredAfter) {
  state.procedureLabel = "Main";
  fake.link.CallerTypes("2\r");
  RunMain("");
  ASSERT_FALSE(hooks.labels.empty());
  for (const std::string& label : hooks.labels) EXPECT_EQ(label, "Do Menu 9 Main Menu");
  EXPECT_EQ(state.procedureLabel, "Main");
}

TEST_F(MenuTest, PlainCallerGetsNoEscapeCodes) {
  terminal.SetGraphics("0");
  terminal.SetEmulation(Emulation::kPlain);
  fake.link.CallerTypes("K");
  EXPECT_EQ(RunMain("", MenuStyle::kBoxOnly), "03");
  terminal.Flush();
  EXPECT_EQ(fake.link.sent.find('\x1b'), std::string::npos);
  EXPECT_NE(fake.link.sent.find("Kill a BBS from the Database"), std::string::npos);
}

TEST(CenterTextTest, PadsBothSidesAndFixesOddWidths) {
  EXPECT_EQ(CenterText("Returning to BBS...", 80), std::string(30, ' ') + "Returning to BBS..." + std::string(31, ' '));
  EXPECT_EQ(CenterText("ab", 6), "  ab  ");
  EXPECT_EQ(CenterText("abc", 6), " abc  ");
  EXPECT_EQ(CenterText("abcdefgh", 5), "abcde");
  EXPECT_EQ(CenterText("", 3), "   ");
}

TEST(ZeroPadTest, LeadingZerosUpToTheDigits) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(ZeroPad(12, 2), "12");
  EXPECT_EQ(ZeroPad(123, 2), "123");
  EXPECT_EQ(ZeroPad(9, 2), "09");
  EXPECT_EQ(ZeroPad(10, 2), "10");
  EXPECT_EQ(ZeroPad(0, 3), "000");
  EXPECT_EQ(ZeroPad(5, 1), "5");
  EXPECT_EQ(ZeroPad(32767, 5), "32767");
}

}  // namespace
}  // namespace brelk
