// The screens of the call flow after the sysop's chat (the real F6 chat, ended with Esc) and
// after the shell, on the fake platform with the real supervisor: the main menu, the sort
// options over it and the ANSI question come back whole; after the shell the status bar is
// back at once and Ctrl-R draws the rest, while the caller is sent five line ends and nothing
// else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_call_fixture.h"
#include "platform/local_keyboard.h"
#include "startup/call_flow.h"

namespace brelk {
namespace {

// The local screen as it looks, rows from..to: a blank shows its background only.
std::string Looks(const LocalScreen& screen, int from, int to) {
  std::string out;
  for (int row = from; row <= to; ++row) {
    for (int col = 1; col <= LocalScreen::kCols; ++col) {
      const Cell c = screen.At(col, row);
      out += static_cast<char>(c.ch);
      out += static_cast<char>(c.ch == ' ' ? c.attr & 0x70 : c.attr);
    }
  }
  return out;
}

// Steps taken at the door's forced draws (each comes just before it waits): the first step
// whose screen has come acts and takes the screen as it looks; the next step waits for its own.
class Steps : public RecordingPresenter {
 public:
  struct Step {
    std::function<bool(const LocalScreen&)> when;
    std::function<void()> act;
    std::string seen;  // the whole screen when the step acted
    std::string text;  // its rows' text, one line each
  };
  void Present(const LocalScreen& screen, bool force) override {
    RecordingPresenter::Present(screen, force);
    if (!force || next >= steps.size() || !steps[next].when(screen)) return;
    Step& step = steps[next++];
    step.seen = Looks(screen, 1, LocalScreen::kRows);
    for (int row = 1; row <= LocalScreen::kRows; ++row) step.text += screen.RowText(row) + "\n";
    step.act();
  }
  std::vector<Step> steps;
  std::size_t next = 0;
};

std::function<bool(const LocalScreen&)> RowHas(int row, std::string text) {
  return [=](const LocalScreen& s) { return s.RowText(row).find(text) != std::string::npos; };
}

class ScreensAfterChatTest : public FakeCallTest {
 protected:
  ScreensAfterChatTest() : FakeCallTest("Mary Ann") {
    fake.presenters.Detach(fake.presenter);
    fake.presenters.Attach(steps);
    steps.console = true;
    door.settings.sysopAlias = Stored("Sam Sysop", 30);
    door.supervisor.SetSysopNames(door.settings.sysopAlias, door.settings.sysopRealName);
  }
  void ChatThenEsc() {
    fake.keyboard.PressExtended(scan::kF6);
    fake.keyboard.Type("\x1b");
  }
  std::string Rows(std::size_t step, int from, int to) const {
    const std::string& seen = steps.steps[step].seen;
    return seen.substr(static_cast<std::size_t>((from - 1) * LocalScreen::kCols * 2),
                       static_cast<std::size_t>((to - from + 1) * LocalScreen::kCols * 2));
  }
  Steps steps;
};

TEST_F(ScreensAfterChatTest, MainMenuAndTheSortOptionsOverItComeBackWhole) {
  BbsEntry e;
  ClearEntry(e, "Mary Ann");
  e.bbsName = "Harbor Light";
  const EntryBytes bytes = EncodeEntry(e);
  fake.files.files[kDataFileName].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto mainMenu = RowHas(17, "Quit back to the BBS");
  const auto sortMenu = RowHas(12, "Sort Options");
  steps.steps = {
      {mainMenu, [&] { ChatThenEsc(); }, {}, {}},
      {mainMenu, [&] { fake.link.CallerTypes("\x1b[Bv"); }, {}, {}},  // pointer moved, then View
      {sortMenu, [&] { ChatThenEsc(); }, {}, {}},
      {sortMenu, [&] { fake.link.CallerTypes("rq"); }, {}, {}},
  };
  StartCall(door);
  MainMenuLoop(door);
  ASSERT_EQ(steps.next, steps.steps.size()) << "a screen never came back";
  EXPECT_EQ(Rows(1, 1, 23), Rows(0, 1, 23)) << "the main menu";
  EXPECT_EQ(Rows(3, 1, 23), Rows(2, 1, 23)) << "the sort options with the main menu under them";
  EXPECT_NE(steps.steps[3].text.find("Browse Condensed"), std::string::npos) << steps.steps[3].text;
  EXPECT_EQ(steps.steps[3].text.find("Vantrell v1.30"), 0u) << steps.steps[3].text;
}

TEST_F(ScreensAfterChatTest, TheAnsiQuestionIsAskedAgainNotAnswered) {
  door.state.caller.graphics = "0";
  const auto question = RowHas(6, "(Y)es  or  (N)o");
  steps.steps = {
      {question, [&] { ChatThenEsc(); }, {}, {}},
      {question, [&] { fake.link.CallerTypes("y"); }, {}, {}},
  };
  StartCall(door);  // ends the test's call if the chat counted as an answer
  ASSERT_EQ(steps.next, 2u);
  EXPECT_EQ(Rows(1, 1, 23), Rows(0, 1, 23));
  EXPECT_TRUE(door.state.commStarted);
}

TEST_F(ScreensAfterChatTest, AfterTheShellTheBarIsBackAndCtrlRDrawsTheWholeScreen) {
  std::size_t sentBefore = 0, sentAfterShell = 0;
  const auto mainMenu = RowHas(17, "Quit back to the BBS");
  steps.steps = {
      {mainMenu,
       [&] {
         sentBefore = Sent().size();
         fake.keyboard.PressAlt(scan::kAltJ);
       },
       {}, {}},
      // Back from the shell: the bar and nothing above it.
      {[](const LocalScreen& s) {
         return s.RowText(1).find_first_not_of(' ') == std::string::npos &&
                s.RowText(24).find("(F1) Boot User") != std::string::npos;
       },
       [&] {
         sentAfterShell = Sent().size();
         fake.keyboard.Type("\x12");  // the sysop's Ctrl-R
       },
       {}, {}},
      {mainMenu, [&] { fake.link.CallerTypes("q"); }, {}, {}},
  };
  StartCall(door);
  MainMenuLoop(door);
  ASSERT_EQ(steps.next, steps.steps.size()) << "a screen never came";
  EXPECT_EQ(fake.shell.runs, 1);
  EXPECT_EQ(sent.substr(sentBefore, sentAfterShell - sentBefore), "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(Rows(1, 24, 25), Rows(0, 24, 25)) << "the status bar, drawn again on the way back";
  EXPECT_EQ(Rows(2, 1, 25), Rows(0, 1, 25)) << "header, menu and status bar after Ctrl-R";
}

}  // namespace
}  // namespace brelk
