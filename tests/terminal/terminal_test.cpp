// Terminal output: the ANSI table and ColourSequence, the write operations on both screens,
// clear and cursor moves in both modes, output buffering and the timed pause.
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include "terminal_fixture.h"

namespace brelk {
namespace {

using term_test::Esc;
using term_test::TerminalTest;

TEST(AnsiTable, FilledOnlyForGraphicsTextFromOneUp) {
  struct Row {
    const char* graphics;
    bool filled;
  };
  for (const Row& r : {Row{"1", true}, Row{"2", true}, Row{"ANSI", true}, Row{"\x80", true}, Row{"0", false},
                       Row{"", false}, Row{"01", false}, Row{" 1", false}}) {
    SCOPED_TRACE(r.graphics);
    AnsiTable t;
    t.Fill("1");
    t.Fill(r.graphics);  // refilling empties a table filled before
    EXPECT_EQ(t.ansiReset, r.filled ? Esc("[0m") : "");
    EXPECT_EQ(t.ansiClearEol, r.filled ? Esc("[K") : "");
    EXPECT_EQ(t.ansiFg[3], r.filled ? Esc("[33m") : "");
    EXPECT_EQ(t.ansiBg[7], r.filled ? Esc("[47m") : "");
  }
}

TEST(AnsiTable, ColourSequence) {
  AnsiTable ansi;
  ansi.Fill("1");
  struct Row {
    int fg, bg;
    std::string want;
  };
  for (const Row& r : {Row{14, 1, Esc("[44m") + Esc("[1m") + Esc("[33m")}, Row{7, 0, Esc("[40m") + Esc("[37m")},
                       Row{16, 8, ""}, Row{1, 4, Esc("[41m") + Esc("[34m")}, Row{3, 6, Esc("[43m") + Esc("[36m")},
                       Row{8, -1, Esc("[1m") + Esc("[30m")}, Row{-1, 2, Esc("[42m")},
                       Row{13, 5, Esc("[45m") + Esc("[1m") + Esc("[35m")}, Row{2, 7, Esc("[47m") + Esc("[32m")},
                       Row{5, 3, Esc("[46m") + Esc("[35m")}, Row{15, 15, Esc("[1m") + Esc("[37m")}}) {
    SCOPED_TRACE(::testing::Message() << r.fg << " on " << r.bg);
    EXPECT_EQ(ColourSequence(ansi, r.fg, r.bg), r.want);
  }
  AnsiTable plain;
  plain.Fill("0");
  EXPECT_EQ(ColourSequence(plain, 14, 1), "");
}

TEST_F(TerminalTest, WriteGoesToBothScreensAndRunsTheTimeCheck) {
  Supervise();
  terminal.TerminalWrite("Hello");
  EXPECT_EQ(hooks.timeChecks, 1);
  EXPECT_EQ(Row(1).substr(0, 6), "Hello ");
  EXPECT_EQ(Sent(), "Hello");
  terminal.TerminalWriteLine("x");
  EXPECT_EQ(Sent(), "x\r\n");
  EXPECT_EQ(terminal.Interpreter().Row(), 2);
  terminal.TerminalWriteNoCheck("quiet");
  EXPECT_EQ(hooks.timeChecks, 2);
  EXPECT_EQ(Sent(), "quiet");
}

TEST_F(TerminalTest, RemoteAndLocalHalvesKeepTheirOrder) {
  Supervise();
  terminal.TerminalWrite("a");
  terminal.RemoteWrite("!|");  // RIP text: caller only
  terminal.LocalWrite("L");    // sysop only
  terminal.RemoteBell();
  terminal.TerminalWrite("c");
  EXPECT_EQ(Sent(), "a!|\ac");
  EXPECT_EQ(Row(1).substr(0, 4), "aLc ");
  EXPECT_EQ(hooks.timeChecks, 2);  // neither half alone runs the check
}

TEST_F(TerminalTest, NewLinesAndRubOut) {
  terminal.TerminalNewLines(0);
  terminal.TerminalNewLines(-3);
  EXPECT_EQ(Sent(), "");
  terminal.TerminalNewLines(2);
  EXPECT_EQ(Sent(), "\r\n\r\n");
  terminal.TerminalWrite("abc");
  terminal.TerminalRubOut(2);
  EXPECT_EQ(Sent(), "abc\b \b\b \b");
  EXPECT_EQ(Row(3).substr(0, 3), "a  ");
  EXPECT_EQ(terminal.Interpreter().Column(), 2);
}

TEST_F(TerminalTest, ClearInAnsiMode) {
  UseAnsi();
  Supervise();
  terminal.TerminalWrite("junk");
  Sent();
  hooks.timeChecks = 0;
  terminal.TerminalClear();
  EXPECT_EQ(Sent(), Esc("[0m") + Esc("[2J"));
  EXPECT_EQ(Row(1).substr(0, 4), "    ");
  EXPECT_EQ(terminal.Interpreter().Attribute(), 7);
  EXPECT_EQ(hooks.timeChecks, 2);  // the write's own and one more
}

TEST_F(TerminalTest, ClearInPlainModeSendsFormFeedAndTurnsLocalTextCyan) {
  UsePlain();
  terminal.TerminalWrite("junk");
  Sent();
  terminal.TerminalClear();
  EXPECT_EQ(Sent(), "\f");
  terminal.TerminalWrite("x");
  EXPECT_EQ(fake.screen.At(1, 1), (Cell{'x', 3}));
}

TEST_F(TerminalTest, GotoInAnsiModeReachesTheCallerUnchanged) {
  UseAnsi();
  terminal.TerminalGotoXY(Pos{1, 24});
  EXPECT_EQ(Sent(), Esc("[24;1H"));
  EXPECT_EQ(terminal.Interpreter().Row(), 23);
  terminal.TerminalGotoXY(Pos{10, 5});
  EXPECT_EQ(Sent(), Esc("[5;10H"));
  EXPECT_EQ(terminal.Interpreter().Row(), 5);
  EXPECT_EQ(terminal.Interpreter().Column(), 10);
}

TEST_F(TerminalTest, GotoInPlainModeUsesNewlinesAndSpaces) {
  UsePlain();
  terminal.TerminalNewLines(7);  // row 8, column 1
  Sent();
  terminal.TerminalGotoXY(Pos{5, 10});
  EXPECT_EQ(Sent(), "\r\n\r\n     ");
  EXPECT_EQ(terminal.Interpreter().Column(), 6);  // one past the column asked for

  // Never up, and never more than one column left.
  terminal.TerminalGotoXY(Pos{6, 3});
  EXPECT_EQ(Sent(), " ");
  terminal.TerminalGotoXY(Pos{1, 3});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(terminal.Interpreter().Row(), 10);
}

TEST_F(TerminalTest, LocalPutTextLeavesTheInterpreterAlone) {
  terminal.TerminalWrite(Esc("[1;31m") + "ab");
  terminal.LocalPutText(Pos{70, 25}, "Time: 12", 0x1F);
  EXPECT_EQ(fake.screen.At(70, 25), (Cell{'T', 0x1F}));
  EXPECT_EQ(fake.screen.At(80, 25).ch, ' ');  // cut at the right edge
  EXPECT_EQ(terminal.Interpreter().Column(), 3);
  EXPECT_EQ(terminal.Interpreter().Attribute(), 0x0C);
  EXPECT_EQ(Sent(), Esc("[1;31m") + "ab");
}

TEST_F(TerminalTest, OutputIsHeldUntilFlushAndGoesInOneWrite) {
  for (int i = 0; i < 20; ++i) terminal.TerminalWriteLine("line of text");
  EXPECT_EQ(fake.link.sendCalls, 0u);
  EXPECT_TRUE(fake.link.sent.empty());
  EXPECT_GT(fake.presenter.presents, 0);  // the local screen is drawn as it goes
  EXPECT_EQ(fake.presenter.forced, 0);
  terminal.Flush();
  EXPECT_EQ(fake.link.sendCalls, 1u);
  EXPECT_EQ(fake.link.sent.size(), 20u * 14u);
  EXPECT_EQ(fake.presenter.forced, 1);
  terminal.Flush();  // nothing held: no empty write
  EXPECT_EQ(fake.link.sendCalls, 1u);
  EXPECT_EQ(terminal.PendingBytes(), 0u);
}

TEST_F(TerminalTest, LargeOutputGoesOutBeforeTheBufferGrowsPastTheThreshold) {
  const std::string chunk(100, 'x');
  std::string all;
  for (int i = 0; i < 1000; ++i) {
    terminal.TerminalWrite(chunk);
    all += chunk;
    ASSERT_LT(terminal.PendingBytes(), Terminal::kSendThreshold);
  }
  EXPECT_GE(fake.link.sendCalls, 100000u / (Terminal::kSendThreshold + chunk.size()));
  EXPECT_LE(fake.link.sendCalls, 100000u / Terminal::kSendThreshold + 1);
  EXPECT_EQ(Sent(), all);
}

TEST_F(TerminalTest, LocalCallSendsNothing) {
  fake.link.Close();
  terminal.TerminalWrite("local only");
  terminal.Flush();
  EXPECT_TRUE(fake.link.sent.empty());
  EXPECT_EQ(Row(1).substr(0, 10), "local only");
}

TEST_F(TerminalTest, PauseFlushesThenWaitsTheTicks) {
  terminal.TerminalWrite("Wait...");
  fake.clock.SetTicks(1000);
  terminal.Pause(36);
  EXPECT_EQ(fake.link.sent, "Wait...");
  EXPECT_EQ(fake.presenter.forced, 1);
  EXPECT_EQ(fake.clock.Ticks(), 1036);
  EXPECT_EQ(fake.multitasker.releases, 36);
}

TEST_F(TerminalTest, PauseCountsAcrossMidnight) {
  fake.clock.SetTicks(kTicksPerDay - 3);
  terminal.Pause(10);
  EXPECT_EQ(fake.clock.Ticks(), 7);
  EXPECT_EQ(fake.multitasker.releases, 10);
}

// One key ends one pause: the next pause runs its full length.
TEST_F(TerminalTest, PauseEndsAtALocalKeyAndUsesItUp) {
  fake.keyboard.Type("k");
  terminal.Pause(100);
  EXPECT_EQ(fake.multitasker.releases, 0);
  EXPECT_EQ(fake.keyboard.Pending(), 0u);
  terminal.Pause(3);
  EXPECT_EQ(fake.multitasker.releases, 3);
}

TEST_F(TerminalTest, CallerBytesDoNotEndAPause) {
  fake.link.CallerTypes("x");
  terminal.Pause(5);
  EXPECT_EQ(fake.multitasker.releases, 5);
}

TEST_F(TerminalTest, EveryAttachedPresenterGetsTheSamePresentCalls) {
  UseAnsi();
  terminal.TerminalWrite("one");
  fake.AttachSecondConsole();  // a console attached mid-call
  const int before = fake.presenter.presents, forcedBefore = fake.presenter.forced;
  terminal.TerminalWrite("two");
  terminal.LocalPutText(Pos{1, 25}, "bar", 0x1f);
  terminal.Flush();
  EXPECT_EQ(fake.secondPresenter.presents, fake.presenter.presents - before);
  EXPECT_EQ(fake.secondPresenter.forced, fake.presenter.forced - forcedBefore);
  EXPECT_EQ(fake.secondPresenter.forced, 1);
  EXPECT_EQ(fake.secondPresenter.shown, &fake.screen);
  EXPECT_EQ(fake.presenter.shown, &fake.screen);
  EXPECT_EQ(Row(1).substr(0, 6), "onetwo");

  fake.DetachSecondConsole();
  const int detachedAt = fake.secondPresenter.presents;
  terminal.TerminalWrite("three");
  terminal.Flush();
  EXPECT_EQ(fake.secondPresenter.presents, detachedAt);
  EXPECT_GT(fake.presenter.presents, detachedAt);
}

TEST_F(TerminalTest, ThePresenterListHasAConsoleWhenAnyPresenterIs) {
  PresenterList& presenters = fake.presenters;
  EXPECT_FALSE(presenters.HasConsole());
  fake.AttachSecondConsole();
  fake.secondPresenter.console = true;
  EXPECT_TRUE(presenters.HasConsole());
  presenters.Suspend();
  presenters.Resume();
  presenters.Beep();
  for (const RecordingPresenter* p : {&fake.presenter, &fake.secondPresenter}) {
    EXPECT_EQ(p->suspends, 1);
    EXPECT_EQ(p->resumes, 1);
    EXPECT_EQ(p->beeps, 1);
  }
  fake.DetachSecondConsole();
  EXPECT_FALSE(presenters.HasConsole());
  presenters.Attach(fake.presenter);  // already there: still one call each
  presenters.Beep();
  EXPECT_EQ(fake.presenter.beeps, 2);
}

TEST_F(TerminalTest, APauseEndsAtAKeyOfEitherConsole) {
  fake.AttachSecondConsole();
  fake.secondKeyboard.Type("k");
  terminal.Pause(50);
  EXPECT_EQ(fake.multitasker.releases, 0);
  EXPECT_EQ(fake.secondKeyboard.Pending(), 0u);
}

TEST_F(TerminalTest, UnsupervisedTerminalRunsNoChecks) {
  // No hooks: writes and clears must not fail for want of a supervisor.
  UseAnsi();
  terminal.TerminalClear();
  terminal.TerminalGotoXY(Pos{3, 3});
  terminal.TerminalWrite("ok");
  EXPECT_EQ(Sent(), Esc("[0m") + Esc("[2J") + Esc("[3;3H") + "ok");
}

}  // namespace
}  // namespace brelk
