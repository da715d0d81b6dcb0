// The colour-code printer and the small text helpers, and the pause prompt against the fake
// keyboard and link.
#include "terminal/display_helpers.h"

#include <gtest/gtest.h>

#include "terminal_fixture.h"

namespace brelk {
namespace {

using term_test::Esc;
using term_test::InputExhausted;
using term_test::TerminalTest;

// Neither sequence turns brightness off, so once a highlight has set it, going back to this base
// gives bright grey.
const std::string kBase70 = Esc("[40m") + Esc("[37m");  // light grey on black
const std::string kBrightRed = Esc("[1m") + Esc("[31m");

TEST_F(TerminalTest, ColourPrintCentresAndSwitchesHighlights) {
  UseAnsi();
  // Column 0 asks for centring, and the column used is written back: 40 minus half the visible
  // length, so "Hi" starts at 39. The two markers are not counted.
  Pos at{0, 5};
  ColourPrint(terminal, "^Hi^", at, PcColour::kLightGrey, PcColour::kBlack);
  EXPECT_EQ(at.col, 39);
  EXPECT_EQ(Sent(), Esc("[5;39H") + kBase70 + kBase70 + kBrightRed + "Hi" + kBase70);
  EXPECT_EQ(fake.screen.At(39, 5), (Cell{'H', 0x0C}));
  EXPECT_EQ(terminal.Interpreter().Attribute(), 0x0F);  // no reset: grey stays bright
}

TEST_F(TerminalTest, ColourPrintForAPlainCallerSendsTheLettersOnly) {
  UsePlain();
  Pos at{0, 5};
  ColourPrint(terminal, "^Hi^", at, PcColour::kLightGrey, PcColour::kBlack);
  EXPECT_EQ(at.col, 39);
  // Without escape codes the position is reached by movement alone: four line ends down to row 5,
  // then blanks.
  EXPECT_EQ(Sent(), "\r\n\r\n\r\n\r\n" + std::string(39, ' ') + "Hi");
}

TEST_F(TerminalTest, ColourPrintMarkersAreIndependent) {
  UseAnsi();
  Pos at{1, 2};
  ColourPrint(terminal, "^a~b^c~d`e`|f", at, PcColour::kGreen, PcColour::kBlue);
  EXPECT_EQ(at.col, 1);
  // a bright red, b bright yellow, the "^" off gives the base (green stays bright), "~" off
  // likewise, then bright green and bright cyan, and the bar left on stays in force.
  const std::uint8_t want[] = {0x1C, 0x1E, 0x1A, 0x1A, 0x1A, 0x1B};
  // The base is green on blue, 12 hex, and reads as 1A once a highlight has turned brightness on.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fake.screen.At(1 + i, 2).attr, want[i]) << i;
  EXPECT_EQ(Row(2).substr(0, 7), "abcdef ");
  // The bar was opened and not closed, so later output is still bright cyan.
  terminal.TerminalWrite("g");
  EXPECT_EQ(fake.screen.At(7, 2).attr, 0x1B);
}

TEST_F(TerminalTest, ColourPrintEmptyTextAndFullWidth) {
  UseAnsi();
  Pos at{0, 1};
  ColourPrint(terminal, "", at, PcColour::kLightGrey, PcColour::kBlack);
  EXPECT_EQ(at.col, 40);
  EXPECT_EQ(Sent(), Esc("[1;40H") + kBase70 + kBase70);

  at = Pos{0, 3};
  // Eighty visible characters give 40 - 40 = 0, and the pair of markers must not alter that.
  ColourPrint(terminal, std::string(80, '-') + "^^", at, PcColour::kLightGrey, PcColour::kBlack);
  EXPECT_EQ(at.col, 0);
  EXPECT_EQ(Sent().substr(0, 6), Esc("[3;0H"));
  EXPECT_EQ(terminal.Interpreter().Column(), 1);  // column 0 reads as 1
}

TEST_F(TerminalTest, ColourPrintKeepsAGivenColumn) {
  UseAnsi();
  Pos at{12, 4};
  ColourPrint(terminal, "text", at, PcColour::kYellow, PcColour::kBlack);
  EXPECT_EQ(at.col, 12);
  EXPECT_EQ(fake.screen.At(12, 4), (Cell{'t', 0x0E}));
}

TEST_F(TerminalTest, BusyScreenGoesToTheLinkInAFewWrites) {
  UseAnsi();
  Supervise();
  terminal.TerminalClear();
  for (int row = 1; row <= 23; ++row) {
    terminal.TerminalGotoXY(Pos{1, row});
    ColourPrintAt(terminal, "^" + std::to_string(row) + "^. |The Lighthouse BBS| ~(555) 123-4567~ `14400`", Pos{2, row}, PcColour::kLightGrey, PcColour::kBlue);
  }
  fake.link.CallerTypes("\r");
  // The wait for this key is what flushes the rest of the screen.
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_EQ(hooks.heldBackAtWait, std::vector<std::size_t>{0});
  // One write is allowed for a buffer that fills on the way and one for the flush at the wait. The
  // size check after it keeps an empty output from passing.
  EXPECT_LE(fake.link.sendCalls, 2u);
  EXPECT_GT(fake.link.sent.size(), 23u * 40u);
}

TEST(PadField, PadsOrCutsToVisibleWidth) {
  struct Row {
    std::string text;
    int width;
    std::string want;
  };
  // Only "ab" is visible, so a width of 10 calls for eight blanks: 5 + 2 + 5 + 8 makes the 20
  // bytes checked below.
  const std::string twoEsc = Esc("[31mab") + Esc("[37m");  // two five-byte sequences
  for (const Row& r : {Row{"abc", 5, "abc  "}, Row{"abcdefg", 5, "abcde"}, Row{twoEsc, 10, twoEsc + "        "},
                       Row{"", 3, "   "}, Row{"abc", 0, ""}, Row{"abc", -2, ""}}) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(PadField(r.text, r.width), r.want);
  }
  EXPECT_EQ(PadField(twoEsc, 10).size(), 20u);
}

TEST(CleanField, NulsBecomeBlanksAndBlanksAreTrimmed) {
  using namespace std::string_literals;
  // The NUL has to become a blank before the trimming, or it would stay at the end of the text.
  EXPECT_EQ(CleanField("ab\0  "s), "ab");
  EXPECT_EQ(CleanField("\0\0\0"s), "");
  EXPECT_EQ(CleanField("  a\0b  "s), "a b");
  EXPECT_EQ(CleanField(""), "");
  // TrimRight, unlike CleanField, leaves leading blanks alone.
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimRight("   "), "");
}

TEST(NameCase, CapitalsAtWordParts) {
  struct Row {
    const char* in;
    const char* want;
  };
  // A letter is made a capital at the start and after a blank, apostrophe, hyphen or full stop,
  // and small elsewhere. A digit does not start a new part, so "9lives" keeps its small l.
  for (const Row& r : {Row{"o'BRIEN-SMITH jr.", "O'Brien-Smith Jr."}, Row{"", ""}, Row{"x", "X"},
                       Row{"JOHN  DOE", "John  Doe"}, Row{"st.john", "St.John"}, Row{"a-", "A-"},
                       Row{"'anna", "'Anna"}, Row{"9lives", "9lives"}}) {
    EXPECT_EQ(NameCase(r.in), r.want) << r.in;
  }
}

TEST_F(TerminalTest, PausePromptWaitsForEnterOnlyAndErasesItself) {
  UseAnsi();
  Supervise();
  // The F3 is passed to the supervisor as -61 and does not end the pause; neither do the letter,
  // cursor key and blank typed before the Enter.
  fake.keyboard.PressExtended(scan::kF3);
  fake.link.CallerTypes("x" + Esc("[A") + " \r");
  int redraws = 0;
  PausePrompt(keys, [&] { ++redraws; });
  EXPECT_EQ(redraws, 0) << "no key asked for a redraw";
  EXPECT_EQ(hooks.sysopKeys, std::vector<int>{-61});  // sysop keys still act
  EXPECT_EQ(fake.link.fromCaller.size(), 0u);
  // The prompt reached the caller before the first wait.
  EXPECT_NE(hooks.sentBeforeWait.find(Esc("[23;28H")), std::string::npos);
  EXPECT_NE(hooks.sentBeforeWait.find("Press [" + kBrightRed + "ENTER"), std::string::npos);
  EXPECT_EQ(Row(23), std::string(80, ' '));
  // The prompt has 25 characters and starts at column 28, so the 60 blanks from column 10 cover
  // it. They must be the last thing sent.
  const std::string erase = Esc("[23;10H") + std::string(60, ' ');
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(sent.size() - erase.size()), erase);
}

TEST_F(TerminalTest, PausePromptIsCentredOnRow23) {
  UseAnsi();
  Supervise();
  fake.keyboard.Type("q");
  // The q does not end the pause, so the input runs out with the prompt still on the screen to be
  // looked at.
  EXPECT_THROW(PausePrompt(keys, [] {}), InputExhausted);
  EXPECT_EQ(Row(23).substr(27, 25), "Press [ENTER] to Continue");
  // "Press [" takes seven columns from 28, which puts the E at 35.
  EXPECT_EQ(fake.screen.At(35, 23).attr, 0x0C);  // "ENTER" in bright red
  EXPECT_EQ(fake.screen.At(28, 23).attr, 0x0A);
}

}  // namespace
}  // namespace brelk
