// The call flow on the fake platform with the real supervisor and communications: the start of
// the call (ANSI question, RIP probe and reset), the main menu for menu and RIP callers, and the
// call exit with its good-bye.
#include "startup/call_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_call_fixture.h"

namespace brelk {
namespace {

std::size_t Count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

constexpr std::string_view kAnsiQuestion =
    "\r\nThis door *REQUIRES* ANSI graphics compatability!\r\n"
    "The information passed from the BBS indicates you\r\n"
    "do not have ANSI, are you sure you want to continue?\r\n"
    "\r\n(Y)es  or  (N)o\r\n";
constexpr std::string_view kRipQuery = "\x1b[!";
constexpr std::string_view kRipReset = "!|*|1K|#|#|#";

class CallFlowTest : public FakeCallTest {
 protected:
  CallFlowTest() : FakeCallTest("jOHN o'smith") {}

  std::string Row(int row) const { return fake.screen.RowText(row); }

  // Runs step and answers the exit code of the EndOfCall that must end it.
  int ExitCodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const EndOfCall& end) {
      return end.exitCode;
    }
    ADD_FAILURE() << "the call did not end";
    return -1;
  }

  // Starts the call and quits at the main menu; the exit code the call ends with.
  int QuitAtTheMenu() {
    StartCall(door);
    fake.link.CallerTypes("q");
    return ExitCodeOf([&] {
      MainMenuLoop(door);
      CallExit(door);
    });
  }

  // Actions that count how often each choice ran.
  MainMenuActions Counting() {
    MainMenuActions actions;
    for (std::size_t code = 1; code < actions.byCode.size(); ++code)
      actions.byCode[code] = [this, code](ScreenContext&) { ++ran[code]; };
    return actions;
  }

  std::array<int, 10> ran{};
};

TEST_F(CallFlowTest, PlainCallerAnsweringNoReturnsAtOnce) {
  for (const char* graphics : {"0", ""}) {
    SCOPED_TRACE(graphics);
    door.state.caller.graphics = graphics;
    fake.link.CallerTypes("n");
    EXPECT_EQ(ExitCodeOf([&] { StartCall(door); }), 0);
    const std::string out = Sent();
    EXPECT_NE(out.find(kAnsiQuestion), std::string::npos) << out;
    EXPECT_EQ(out.find(kRipQuery), std::string::npos);
    EXPECT_EQ(out.find("Good Bye"), std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "a plain caller gets no escape codes";
    sent.clear();
  }
}

TEST_F(CallFlowTest, PlainCallerAnsweringYesGoesOnToTheProbe) {
  door.state.caller.graphics = "0";
  fake.link.CallerTypes("y");
  StartCall(door);
  const std::string out = Sent();
  const std::size_t question = out.find(kAnsiQuestion);
  const std::size_t query = out.find(kRipQuery);
  ASSERT_NE(question, std::string::npos);
  ASSERT_NE(query, std::string::npos);
  EXPECT_GT(query, question);
  EXPECT_EQ(door.state.caller.userName, "John O'Smith");
  EXPECT_EQ(door.state.procedureLabel, "Initialize");
  EXPECT_TRUE(door.state.commStarted);
}

TEST_F(CallFlowTest, AnsiCallerIsNotAsked) {
  door.state.caller.rip = true;  // skips the probe's two seconds; the question is the point here
  StartCall(door);
  EXPECT_EQ(Sent().find("REQUIRES"), std::string::npos);
}

TEST_F(CallFlowTest, LocalCallNeverProbes) {
  door.state.caller.comPort = "0";
  door.state.caller.connectRate = "0";
  StartCall(door);
  EXPECT_FALSE(door.state.caller.rip);
  EXPECT_EQ(Sent().find(kRipQuery), std::string::npos);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(row).find("Detecting RIP"), std::string::npos) << row;
}

TEST_F(CallFlowTest, RemoteCallerIsProbedAndAnAnsweringTerminalIsReset) {
  fake.link.CallerTypes("RIPSCRIP015400");
  StartCall(door);
  EXPECT_TRUE(door.state.caller.rip);
  const std::string out = Sent();
  const std::size_t query = out.find(kRipQuery);
  const std::size_t reset = out.find(kRipReset);
  ASSERT_NE(query, std::string::npos);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, query);
}

TEST_F(CallFlowTest, DropFileRipSkipsTheProbeButGetsTheReset) {
  door.state.caller.rip = true;
  StartCall(door);
  const std::string out = Sent();
  EXPECT_EQ(out.find(kRipQuery), std::string::npos);
  EXPECT_EQ(Count(out, kRipReset), 1u);
}

TEST_F(CallFlowTest, RipMenuKeysChooseAndOtherKeysSendTheMenuAgain) {
  door.state.caller.rip = true;
  fake.files.files["QOVMAIN.RIP"] = "!|MAINSCENE\r\n";
  StartCall(door);
  // "x" after "a" chooses nothing and does not repeat the add; "q" quits.
  fake.link.CallerTypes("axvq");
  MainMenuLoop(door, Counting());
  EXPECT_EQ(ran[1], 1);
  EXPECT_EQ(ran[6], 1);
  EXPECT_EQ(ran[9], 0);
  EXPECT_EQ(Count(Sent(), "!|MAINSCENE\r\n"), 4u);
  EXPECT_EQ(door.state.procedureLabel, "Main");
  // The local screen says what goes on; the scene itself never shows there.
  EXPECT_NE(Row(2).find("Sending RIP Main Menu..."), std::string::npos) << Row(2);
  EXPECT_NE(Row(3).find("Waiting for Menu Choice"), std::string::npos) << Row(3);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(row).find("MAINSCENE"), std::string::npos) << row;
}

TEST_F(CallFlowTest, MenuCallerKeepsTheLastChoiceBetweenPasses) {
  StartCall(door);
  Sent();
  sent.clear();
  // "e" runs edit and Enter on the next pass runs it again; "~" chooses nothing and the next
  // pass starts on item 1 (Enter: add); from there Down twice reaches kill; then quit.
  fake.link.CallerTypes("e\r~\r\x1b[B\x1b[B\rq");
  MainMenuLoop(door, Counting());
  EXPECT_EQ(ran[2], 2);
  EXPECT_EQ(ran[1], 1);
  EXPECT_EQ(ran[3], 1);
  EXPECT_EQ(ran[9], 0);
  // Each pass draws the menu anew on a cleared screen.
  EXPECT_EQ(Count(Sent(), "\x1b[2J"), 6u);
}

TEST_F(CallFlowTest, QuittingSaysGoodByeAndEndsWithExitCodeZero) {
  EXPECT_EQ(QuitAtTheMenu(), 0);
  EXPECT_EQ(door.state.procedureLabel, "Normal Exit");
  const std::string goodBye = "Good Bye John O'Smith.  Thanx for using Vantrell.";
  const std::string returning = "Now returning you to The Demo Board.";
  EXPECT_NE(Row(12).find(goodBye), std::string::npos) << Row(12);
  EXPECT_NE(Row(14).find(returning), std::string::npos) << Row(14);
  // Centred with ColourPrint: from column 40 - visible length / 2.
  EXPECT_EQ(Row(12).find(goodBye) + 1, 40 - goodBye.size() / 2);
  EXPECT_EQ(Row(14).find(returning) + 1, 40 - returning.size() / 2);
  // The name and the title stand out in bright green and bright cyan.
  const int nameCol = static_cast<int>(Row(12).find("John")) + 1;
  EXPECT_EQ(fake.screen.At(nameCol, 12).attr, 10);
  EXPECT_EQ(fake.screen.At(static_cast<int>(Row(12).find("Vantrell")) + 1, 12).attr, 11);
  EXPECT_EQ(fake.screen.At(static_cast<int>(Row(14).find("The Demo")) + 1, 14).attr, 12);
  const std::string out = Sent();
  EXPECT_NE(out.find("John O'Smith"), std::string::npos);
  EXPECT_NE(out.find("The Demo Board"), std::string::npos);
}

TEST_F(CallFlowTest, TheGoodByeShowsControlBytesOfTheNameAsQuestionMarks) {
  door.state.caller.userName = "mary\x07\x1b[2Jann";
  EXPECT_EQ(QuitAtTheMenu(), 0);
  // The name as start-up capitalised it, its bytes kept: "Mary\x07\x1b[2jann".
  EXPECT_NE(Row(12).find("Good Bye Mary??[2jann."), std::string::npos) << Row(12);
  EXPECT_EQ(Sent().find('\x07'), std::string::npos);
}

// Remembers row 25 whenever it is presented while it holds the text looked for, whatever the
// screen is drawn over it later.
class RowCapture : public RecordingPresenter {
 public:
  void Present(const LocalScreen& screen, bool force) override {
    RecordingPresenter::Present(screen, force);
    if (screen.RowText(25).find("Returning to BBS...") == std::string::npos) return;
    cells.clear();
    for (int col = 1; col <= 80; ++col) cells.push_back(screen.At(col, 25));
  }
  std::vector<Cell> cells;
};

TEST_F(CallFlowTest, TheSysopSeesTheReturningBarAndTheCallerDoesNot) {
  RowCapture capture;
  fake.presenters.Detach(fake.presenter);
  fake.presenters.Attach(capture);
  Platform withCapture = fake.platform();
  Door local{withCapture};
  local.state.caller = door.state.caller;
  local.settings = door.settings;
  StartCall(local);
  EXPECT_EQ(ExitCodeOf([&] { CallExit(local); }), 0);

  // Bright white on red across the row: 30 blanks, the text, blanks to column 80.
  const std::string bar = std::string(30, ' ') + "Returning to BBS..." + std::string(31, ' ');
  ASSERT_EQ(capture.cells.size(), 80u);
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(capture.cells[static_cast<std::size_t>(col - 1)],
              (Cell{static_cast<unsigned char>(bar[static_cast<std::size_t>(col - 1)]), 0x4F}))
        << col;
  EXPECT_EQ(fake.screen.CursorCol(), 1);
  EXPECT_EQ(fake.screen.CursorRow(), 1);
  EXPECT_EQ(Sent().find("Returning to BBS"), std::string::npos);
}

TEST_F(CallFlowTest, RipCallerGetsThePreSceneBeforeTheGoodBye) {
  door.state.caller.rip = true;
  door.settings.boardName = std::string(40, '\0');  // never edited: reads as blank
  fake.files.files["QOVPRE.RIP"] = "!|PRESCENE\n";
  StartCall(door);
  EXPECT_EQ(ExitCodeOf([&] { CallExit(door); }), 0);
  const std::string out = Sent();
  const std::size_t scene = out.find("!|PRESCENE\r\n");
  ASSERT_NE(scene, std::string::npos);
  const std::size_t goodBye = out.find("Good Bye");
  ASSERT_NE(goodBye, std::string::npos);
  EXPECT_GT(goodBye, scene);
  EXPECT_NE(Row(14).find("Now returning you to ."), std::string::npos) << Row(14);
}

}  // namespace
}  // namespace brelk
