// The status bar and the sysop's keys: the bar cell by cell, F1-F4 and F6 from the local
// keyboard only, and the Alt keys read during waits.
#include <gtest/gtest.h>

#include "supervision_fixture.h"

namespace brelk {
namespace {

// These are PC text attributes: the high four bits hold the background and the low four the
// foreground, where 8 adds brightness. 0x1C is therefore colour 12, light red, on colour 1, blue.
constexpr std::uint8_t kWhiteOnBlue = 0x1F, kLightRedOnBlue = 0x1C, kLightCyanOnBlue = 0x1B, kYellowOnBlue = 0x1E;

// RowText gives all 80 columns, so an expected row has to be filled out with blanks before the two
// can be equal. A text longer than 80 characters would be cut.
std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

using StatusBarTest = SupervisionTest;

TEST_F(StatusBarTest, DrawnCellByCellAsTheTableSays) {
  StartCall("30");
  supervisor.ClearScreenWithHeader(true);
  EXPECT_EQ(fp.screen.RowText(24),
            Padded(" (F1) Boot User  (F2) Hang Up!  (F3) +Time   (F4) -Time   (F6) Chat"));
  EXPECT_EQ(fp.screen.RowText(25),
            Padded(" User:Mary Smith *************  Baud:19200       Sec:10   Env:Linux  Time:30"));
  EXPECT_EQ(fp.screen.At(1, 24).attr, kWhiteOnBlue);
  EXPECT_EQ(fp.screen.At(2, 24).attr, kWhiteOnBlue);
  // Columns count from 1 and each pair is the two characters of a key's name: 3 and 4 are the F
  // and 1 of "(F1)". The brackets around them stay white, as column 2 shows.
  for (int col : {3, 4, 19, 20, 34, 35, 47, 48, 60, 61}) EXPECT_EQ(fp.screen.At(col, 24).attr, kLightRedOnBlue) << col;
  EXPECT_EQ(fp.screen.At(80, 24).attr, kWhiteOnBlue);
  EXPECT_EQ(fp.screen.At(6, 25).attr, kLightCyanOnBlue);
  // These columns lie in the value fields. The name fills 7 to 16 and the blank at 17 is still
  // drawn as value, while 38, 54, 63 and 75 are where the speed, seconds, environment and time
  // begin.
  for (int col : {7, 16, 17, 38, 54, 63, 75, 76}) EXPECT_EQ(fp.screen.At(col, 25).attr, kYellowOnBlue) << col;
  EXPECT_EQ(fp.screen.At(18, 25).attr, kLightCyanOnBlue) << "the asterisks after the name stay label-coloured";
  EXPECT_EQ(fp.screen.At(80, 25).attr, kWhiteOnBlue);
}

TEST_F(StatusBarTest, LocalModeForLocalCallsAndRateZero) {
  // The text in shown is compared with the whole ten-character field, so the blanks after 38400
  // are part of what is checked.
  struct Case {
    const char* rate;
    const char* port;
    const char* shown;
  };
  // A zero in either the rate or the port is enough for "Local Mode"; the speed appears only in
  // the last case, where both are non-zero.
  for (const Case& c : {Case{"0", "0", "Local Mode"}, Case{"0", "2", "Local Mode"}, Case{"38400", "0", "Local Mode"},
                        Case{"38400", "2", "38400     "}}) {
    StartCall("30");
    state.caller.connectRate = c.rate;
    state.caller.comPort = c.port;
    // The test writes straight into the caller record after the call has started, so it draws the
    // bar itself before reading the row.
    supervisor.DrawStatusBar();
    EXPECT_EQ(fp.screen.RowText(25).substr(37, 10), c.shown) << c.rate << "/" << c.port;
  }
}

TEST_F(StatusBarTest, LongValuesStayInsideTheirFields) {
  StartCall("30");
  state.caller.userName = "Bartholomew Featherstonehaugh-Smythe";
  supervisor.SetEnvironmentName("A very long environment");
  supervisor.DrawStatusBar();
  const std::string row = fp.screen.RowText(25);
  // The name field starts at offset 6 and holds 24 characters: "Bartholomew " takes 12 and
  // "Featherstone" the other 12, so "haugh-Smythe" is lost. The labels checked next must still
  // stand at their own offsets.
  EXPECT_EQ(row.substr(6, 24), "Bartholomew Featherstone");
  EXPECT_EQ(row.substr(30, 7), "  Baud:");
  EXPECT_EQ(row.substr(69, 5), "Time:");
}

TEST_F(StatusBarTest, ClearsBothScreensAndShowsTheTitleExceptToRipCallers) {
  StartCall("30");
  terminal.TerminalWrite("old text");
  terminal.Flush();
  // Discards what was sent so far, so that the text read later starts with the bytes of the clear
  // itself and can be checked as a prefix.
  fp.link.TakeSent();
  supervisor.ClearScreenWithHeader(true);
  EXPECT_EQ(fp.screen.RowText(1).substr(0, 15), "Vantrell v1.30 ");
  EXPECT_EQ(fp.screen.At(1, 1).attr, 0x0A);
  terminal.Flush();
  const std::string sent = fp.link.TakeSent();
  EXPECT_EQ(sent.substr(0, 12), "\x1b[0m\x1b[0m\x1b[2J");
  EXPECT_NE(sent.find("Vantrell v1.30"), std::string::npos);
  EXPECT_EQ(fp.screen.CursorCol(), 1);
  EXPECT_EQ(fp.screen.CursorRow(), 1);
  EXPECT_EQ(terminal.Interpreter().Attribute(), 15);

  // For a RIP caller the title is left off the local screen as well as the line, which is why row
  // 1 must be blank.
  state.caller.rip = true;
  supervisor.ClearScreenWithHeader(true);
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent().find("Vantrell"), std::string::npos);
  EXPECT_EQ(fp.screen.RowText(1), Padded(""));
}

using SysopKeysTest = SupervisionTest;

TEST_F(SysopKeysTest, F3AndF4ChangeTheTimeAndTheBarWithNoStrayDigit) {
  StartCall("10");
  supervisor.ClearScreenWithHeader(false);
  fp.keyboard.PressExtended(scan::kF4);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kF4);
  EXPECT_EQ(supervisor.MinutesLeft(), 9);
  // The time field runs from offset 74 to the end of the row. Going from 10 to 9 shortens the
  // number, and writing the 9 alone over the 10 would leave "90".
  EXPECT_EQ(fp.screen.RowText(25).substr(74), "9     ");

  supervisor.SetMinutesLeft(30);
  for (int i = 0; i < 3; ++i) {
    fp.keyboard.PressExtended(scan::kF3);
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kF3);
  }
  EXPECT_EQ(supervisor.MinutesLeft(), 33);
  EXPECT_EQ(fp.screen.RowText(25).substr(74), "33    ");
  EXPECT_EQ(fp.screen.At(75, 25).attr, kYellowOnBlue);
}

// The caller's own F1-F6, in the forms terminals send them, and ESC [ @ (once the code of F6)
// do nothing: no call ends, the time left stays, and the key typed after them is the one
// returned.
TEST_F(SysopKeysTest, TheCallersFunctionKeysDoNothing) {
  StartCall("30");
  for (const char* bytes : {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1bOQ", "\x1b[12~", "\x1bOR", "\x1b[13~", "\x1b[1;2R",
                            "\x1b[[C", "\x1bOS", "\x1b[14~", "\x1b[17~", "\x1b[@"}) {
    // The k behind each sequence shows that the sequence was consumed whole: a byte left over from
    // it would be returned in place of the k.
    fp.link.CallerTypes(std::string(bytes) + "k");
    int got = 0;
    // The message prints bytes + 1 to skip the escape character, which would otherwise act on the
    // terminal showing the test's output.
    EXPECT_FALSE(EndCode([&] { got = keys.GetKey(KeyCase::kAsTyped); }).has_value()) << bytes + 1;
    EXPECT_EQ(got, 'k') << bytes + 1;
  }
  EXPECT_EQ(supervisor.MinutesLeft(), 30);
  EXPECT_TRUE(fp.link.dtrChanges.empty());
}

struct LeavingKey {
  const char* name;
  std::uint8_t scan;
  bool alt;
  bool hangsUp;
  const char* row13;  // the message shown, or "" when none
};

class LeavingKeyTest : public SupervisionTest, public ::testing::WithParamInterface<LeavingKey> {};

TEST_P(LeavingKeyTest, EndsTheCall) {
  const LeavingKey& k = GetParam();
  StartCall("30");
  // Pushes the key in full, because the Alt flag comes from the table and differs from case to
  // case.
  fp.keyboard.Push(LocalKey{0, k.scan, k.alt});
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_EQ(!fp.link.dtrChanges.empty(), k.hangsUp);
  const std::string row13 = fp.screen.RowText(13);
  // An empty expected text needs its own check: searching for "" succeeds on any row, so the other
  // branch would pass even with a message on the screen.
  if (*k.row13 == '\0') {
    EXPECT_EQ(row13.find_first_not_of(' '), std::string::npos) << row13;
  } else {
    const std::string text = k.row13;
    ASSERT_NE(row13.find(text), std::string::npos) << row13;
    // find counts from 0 and At from 1, hence the added 1. 0x0C is light red on black.
    EXPECT_EQ(fp.screen.At(static_cast<int>(row13.find(text)) + 1, 13).attr, 0x0C);
  }
}

// All five keys end the call, but only F2 and Alt-H change DTR, and only F1 and F2 leave a message
// on row 13. The name field becomes the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, LeavingKeyTest,
    ::testing::Values(LeavingKey{"F1", scan::kF1, false, false, "Sysop says goodbye!"},
                      LeavingKey{"F2", scan::kF2, false, true, "Line dropped by the sysop."},
                      LeavingKey{"AltR", scan::kAltR, true, false, ""},
                      LeavingKey{"AltX", scan::kAltX, true, false, ""},
                      LeavingKey{"AltH", scan::kAltH, true, true, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SysopKeysTest, BootShowsTheTrimmedMessageCentredAndSendsItToTheCaller) {
  StartCall("30");
  fp.keyboard.PressExtended(scan::kF1);
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  const std::string text = "Sysop says goodbye!";
  // The text has 19 characters, so (80 - 19) / 2 rounds down to offset 30, which is column 31.
  EXPECT_EQ(fp.screen.RowText(13).find(text), (80 - text.size()) / 2);
  // The escape must follow the text directly, so a message sent with its padding would not match.
  EXPECT_NE(fp.link.TakeSent().find(text + "\x1b"), std::string::npos) << "no trailing blanks";
}

// A settings record saved without touching the message holds zero bytes there: blank too.
TEST_F(SysopKeysTest, BlankMessageStillBoots) {
  // The zero bytes need the constructor that takes a count, since a plain literal would end at the
  // first of them.
  for (const std::string& blank : {std::string(50, ' '), std::string(50, '\0')}) {
    SCOPED_TRACE(blank.front() == ' ' ? "blanks" : "zero bytes");
    StartCall("30");
    supervisor.SetSysopMessages(blank, blank);
    fp.keyboard.PressExtended(scan::kF2);
    ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
    EXPECT_EQ(fp.screen.RowText(13), Padded(""));
    EXPECT_EQ(fp.link.TakeSent().find('\0'), std::string::npos);
    EXPECT_FALSE(fp.link.dtrChanges.empty());
  }
}

TEST_F(SysopKeysTest, ZeroBytesAfterTheMessageCountAsTrailingBlanks) {
  StartCall("30");
  // Seven characters and 43 zero bytes make a 50-byte field. Centred on the text it starts at
  // offset 36; counting the zero bytes would put it at 15.
  supervisor.SetSysopMessages(std::string("Bye now") + std::string(43, '\0'), "");
  fp.keyboard.PressExtended(scan::kF1);
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_EQ(fp.screen.RowText(13).find("Bye now"), (80 - 7) / 2) << "centred on the text alone";
  EXPECT_EQ(fp.link.TakeSent().find('\0'), std::string::npos);
}

TEST_F(SysopKeysTest, F6RunsTheChatAndAsksForARedraw) {
  StartCall("30");
  int chats = 0;
  supervisor.SetChat([&] { ++chats; });
  fp.keyboard.PressExtended(scan::kF6);
  // F6 does not come back as its own code: once the chat returns, the reader gets Ctrl-R, the
  // request for a redraw.
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR);
  EXPECT_EQ(chats, 1);
}

TEST_F(SysopKeysTest, F5AndOtherAltKeysHaveNoAction) {
  StartCall("30");
  fp.keyboard.PressExtended(scan::kF5);
  // A function key without an action is still returned to the reader, as its scan code negated.
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -scan::kF5);
  fp.keyboard.PressAlt(30);  // Alt-A
  fp.keyboard.Type("k");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'k') << "the Alt key is read and dropped";
  EXPECT_EQ(supervisor.MinutesLeft(), 30);
}

TEST_F(SysopKeysTest, AltMinusAndAltEqualsMoveTheTimeByAMinute) {
  StartCall("10");
  const std::int32_t before = supervisor.Keeper().Remaining();
  fp.keyboard.PressAlt(scan::kAltMinus);
  // An Alt key is handled inside GetKey without being returned, so an ordinary key must follow to
  // let the call come back.
  fp.keyboard.Type("a");
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_EQ(supervisor.Keeper().Remaining(), before - 60);
  fp.keyboard.PressAlt(scan::kAltEquals);
  // Both presses are handled within the next GetKey: from 60 seconds below the start to 60 above
  // it.
  fp.keyboard.PressAlt(scan::kAltEquals);
  fp.keyboard.Type("a");
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_EQ(supervisor.Keeper().Remaining(), before + 60);
}

TEST_F(SysopKeysTest, AltEqualsReArmsTheLowTimeWarning) {
  StartCall("1");
  supervisor.TimeCheck();  // warned: 59 seconds remain
  fp.keyboard.PressAlt(scan::kAltEquals);
  fp.keyboard.Type("a");
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_FALSE(supervisor.Keeper().Warned()) << "119 seconds remain";
  ASSERT_TRUE(EndCode([&] {
    // Only the end of the call leaves this loop. Each pass gives GetKey a key to return and then
    // moves the clock on by one second, until the 119 seconds are used up.
    for (;;) {
      fp.link.CallerTypes("x");
      keys.GetKey(KeyCase::kAsTyped);
      fp.clock.Advance(kTicksPerClockSecond);
    }
  }).has_value());
  terminal.Flush();
  const std::string sent = fp.link.TakeSent();
  // One warning comes from the TimeCheck at the start, the other after Alt-= cleared the flag and
  // the time ran low again.
  EXPECT_EQ(Count(sent, "Less than 2 minutes"), 2);
  EXPECT_EQ(Count(sent, "Time Limit Exceeded"), 1);
}

TEST_F(SysopKeysTest, AltEqualsWithAMinuteOrLessLeftKeepsTheWarningGiven) {
  StartCall("1");
  supervisor.TimeCheck();
  // This takes the time from 59 seconds to -1, yet the call survives because the next key brings
  // it back to 59 within the same GetKey.
  fp.keyboard.PressAlt(scan::kAltMinus);
  fp.keyboard.PressAlt(scan::kAltEquals);  // back to 59: not more than 60
  fp.keyboard.Type("a");
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_TRUE(supervisor.Keeper().Warned());
}

TEST_F(SysopKeysTest, F4ToZeroEndsTheCallAtTheNextTimeCheck) {
  StartCall("1");
  fp.keyboard.PressExtended(scan::kF4);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kF4);
  // F4 itself returns normally with no time left; it is the next write to the terminal that checks
  // the time and ends the call.
  ASSERT_TRUE(EndCode([&] { terminal.TerminalWrite("next screen"); }).has_value());
  EXPECT_NE(fp.link.TakeSent().find("Time Limit Exceeded"), std::string::npos);
}

TEST_F(SysopKeysTest, AltJRunsTheShellWithTheConsoleHandedOverAndTheCallGoesOn) {
  StartCall("30");
  supervisor.ClearScreenWithHeader(true);
  terminal.Flush();
  // Empties the line so that the bytes sent around the shell can be compared exactly.
  fp.link.TakeSent();
  const std::string bar = fp.screen.RowText(24) + fp.screen.RowText(25);
  int suspendedDuringShell = 0;
  std::string screenForShell;
  int shellCursorCol = 0, shellCursorRow = 0;
  // Runs while the shell does, and records what the shell would find: the console suspended once
  // and not yet resumed, the screen's text and the cursor.
  shell.during = [&] {
    suspendedDuringShell = fp.presenter.suspends - fp.presenter.resumes;
    for (int row = 1; row <= 25; ++row) screenForShell += fp.screen.RowText(row);
    shellCursorCol = fp.screen.CursorCol(), shellCursorRow = fp.screen.CursorRow();
  };
  fp.keyboard.PressAlt(scan::kAltJ);
  fp.keyboard.Type("y");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'y');
  EXPECT_EQ(shell.runs, 1);
  EXPECT_EQ(suspendedDuringShell, 1);
  EXPECT_EQ(fp.presenter.resumes, 1);
  EXPECT_EQ(screenForShell, std::string(80 * 25, ' ')) << "the status bar is cleared too";
  EXPECT_EQ(shellCursorCol, 1);
  EXPECT_EQ(shellCursorRow, 5);
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), "\r\n\r\n\r\n\r\n\r\n") << "five line ends and nothing else";
  EXPECT_EQ(fp.screen.CursorRow(), 4) << "three line ends from row 1 after the shell";
  EXPECT_EQ(fp.screen.RowText(24) + fp.screen.RowText(25), bar) << "the status bar is drawn again at once";
}

TEST_F(SysopKeysTest, AltJFromAnAttachedConsoleIsRefusedOnTheStatusRow) {
  StartCall("30");
  fp.AttachSecondConsole();
  fp.secondKeyboard.PressAlt(scan::kAltJ);
  // The refused key returns nothing, so this key, typed at the first keyboard, is what lets GetKey
  // finish.
  fp.keyboard.Type("y");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'y');
  EXPECT_EQ(shell.runs, 0);
  EXPECT_NE(fp.screen.RowText(25).find("no shell from an attached console"), std::string::npos);
  terminal.Flush();
  EXPECT_EQ(fp.link.TakeSent(), "") << "the caller sees nothing of it";
}

TEST_F(SysopKeysTest, ShellThatOutlastsTheCallersTimeEndsTheCallRightAfter) {
  StartCall("5");
  // The shell takes six minutes of a five-minute call, so the time is already over when it
  // returns.
  shell.during = [&] { fp.clock.Advance(6 * 60 * kTicksPerClockSecond); };
  fp.keyboard.PressAlt(scan::kAltJ);
  // Must not be returned, as the call ends first; if it went on, this key would let GetKey return
  // and the test fail instead of waiting.
  fp.keyboard.Type("y");
  ASSERT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  EXPECT_EQ(shell.runs, 1);
  terminal.Flush();
  EXPECT_NE(fp.link.TakeSent().find("Time Limit Exceeded"), std::string::npos);
}

TEST_F(SysopKeysTest, ASuppliedShellReplacesTheBuiltInOne) {
  StartCall("30");
  int runs = 0;
  supervisor.SetShell([&] { ++runs; });
  fp.keyboard.PressAlt(scan::kAltJ);
  fp.keyboard.Type("y");
  keys.GetKey(KeyCase::kAsTyped);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(shell.runs, 0);
}

}  // namespace
}  // namespace brelk
