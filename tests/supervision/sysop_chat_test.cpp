// The sysop chat on the fake platform: the frame, both windows' typing and word wrap, Esc and
// Ctrl-R from either side, the clock on row 1, and the supervision that ends a call inside it.
// The test acts when the chat goes quiet: the first release of the processor (both sides idle)
// runs the check and then ends the chat.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "supervision/sysop_chat.h"
#include "supervision_fixture.h"

namespace brelk {
namespace {

class SysopChatTest : public SupervisionTest {
 protected:
  void Start(bool remote = true, int hour = 10, int minute = 0) {
    StartCall("30", remote, true, hour, minute);
    supervisor.SetSysopNames(std::string(30, ' '), "Sam Sysop");
    // F6 comes first: what the test types next is typed in the chat.
    fp.keyboard.PressExtended(scan::kF6);
  }

  // F6 through the key reader; atQuiet runs once when both sides have nothing more, then Esc
  // ends the chat.
  void Chat(const std::function<void()>& atQuiet = {}) {
    bool done = false;
    multitasker.onTick = [&] {
      if (done) return;
      done = true;
      terminal.Flush();
      if (atQuiet) atQuiet();
      fp.keyboard.Type("\x1b");
    };
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR) << "the chat ended with a redraw";
    EXPECT_TRUE(done) << "the chat never went quiet";
  }

  std::string Row(int row) { return fp.screen.RowText(row); }
  static std::string Trim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

TEST(ChatTimeText, SevenColumnsTwelveHour) {
  EXPECT_EQ(ChatTimeText({9, 5, 0}), " 9:05am");
  EXPECT_EQ(ChatTimeText({21, 5, 59}), " 9:05pm");
  EXPECT_EQ(ChatTimeText({0, 30, 0}), "12:30am");
  EXPECT_EQ(ChatTimeText({12, 0, 0}), "12:00pm");
  EXPECT_EQ(ChatTimeText({23, 59, 0}).size(), 7u);
}

TEST_F(SysopChatTest, FrameOnRowsOneAndThirteen) {
  Start(true, 21, 5);
  Chat([&] {
    const std::string r1 = Row(1), r13 = Row(13);
    EXPECT_EQ(r1.substr(2, 12), "\xDDMary Smith\xDE");
    EXPECT_EQ(r1.substr(37, 42), "Chat Began:  9:05pm  Current Time:  9:05pm");
    EXPECT_EQ(r13.substr(2, 11), "\xDDSam Sysop\xDE") << "the real name stands in for a blank alias";
    EXPECT_EQ(r13.substr(42, 37), "Ctrl-R = Refresh Screen    Esc = Exit");
    EXPECT_EQ(fp.screen.At(1, 1).attr, 0x3F);
    EXPECT_EQ(fp.screen.At(80, 13).attr, 0x3F);
    EXPECT_EQ(fp.screen.At(3, 1).attr, 0x09) << "the caller's block light blue on black";
    EXPECT_EQ(fp.screen.At(4, 1).attr, 0x0A) << "the name bright green (grave accents)";
    EXPECT_EQ(fp.screen.At(3, 13).attr, 0x0B);
    EXPECT_EQ(fp.screen.At(43, 13).attr, 0x3E);
    EXPECT_EQ(fp.screen.At(50, 1).attr, 0x3C) << "the times light red";
    EXPECT_EQ(fp.screen.At(73, 1).attr, 0x3C);
    EXPECT_EQ(fp.screen.RowText(24).substr(1, 4), "(F1)") << "the status bar stays";
    EXPECT_EQ(fp.screen.CursorRow(), 14);
    EXPECT_EQ(fp.screen.CursorCol(), 1);
    const std::string sent = fp.link.TakeSent();
    EXPECT_NE(sent.find("\x1b[1;38H"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[14;1H\x1b[0m\x1b[1m\x1b[35m\x1b[40m\x1b[K"), std::string::npos);
    EXPECT_EQ(sent.find("(F1)"), std::string::npos) << "no status bar for the caller";
  });
}

TEST_F(SysopChatTest, ControlBytesOfTheCallersNameShowAsQuestionMarks) {
  Start();
  state.caller.userName = "Mary\x1b[2J\x07Smith";  // as the BBS's drop file gave it
  Chat([&] {
    EXPECT_EQ(Row(1).substr(2, 16), "\xDDMary?[2J?Smith\xDE");
    EXPECT_EQ(Row(25).substr(6, 15), "Mary?[2J?Smith ") << "the status bar shows it the same way";
    const std::string sent = fp.link.TakeSent();
    EXPECT_EQ(sent.find('\x07'), std::string::npos);
    EXPECT_NE(sent.find("Mary?[2J?Smith"), std::string::npos);
  });
}

TEST_F(SysopChatTest, BothSidesTypeInTheirOwnWindowsAndColours) {
  Start();
  fp.keyboard.Type("hello");
  fp.link.CallerTypes("hi there");
  Chat([&] {
    EXPECT_EQ(Trim(Row(14)), "hello");
    EXPECT_EQ(Trim(Row(2)), "hi there");
    EXPECT_EQ(fp.screen.At(1, 14).attr, 0x0F) << "sysop bright white";
    EXPECT_EQ(fp.screen.At(1, 2).attr, 0x0E) << "caller yellow";
    const std::string sent = fp.link.TakeSent();
    EXPECT_NE(sent.find("\x1b[14;1H\x1b[37mh"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[2;1H\x1b[33mh"), std::string::npos);
  });
}

// Each window wraps within itself: a word that crosses column 79 moves whole, Enter on a
// window's last row goes back to its first and clears two rows, a word of 79 or more is cut.
TEST_F(SysopChatTest, WordWrapInBothWindows) {
  struct Case {
    const char* what;
    bool callerSide;
    std::string typed;
    std::vector<std::pair<int, std::string>> rows;  // row, text with trailing blanks trimmed
  };
  const std::string a70(70, 'a');
  const std::vector<Case> cases = {
      {"word across column 79", false, a70 + " wrapping!", {{14, a70}, {15, "wrapping!"}}},
      {"same in the caller window", true, a70 + " wrapping!", {{2, a70}, {3, "wrapping!"}}},
      {"a blank at column 79 moves nothing", false, std::string(78, 'b') + " c",
       {{14, std::string(78, 'b')}, {15, "c"}}},
      {"Enter at row 23 goes to row 14 and clears 14 and 15", false, "A\rB\r\r\r\r\r\r\r\rZ\rn",
       {{14, "n"}, {15, ""}, {22, ""}, {23, "Z"}}},
      {"Enter at row 12 goes to row 2 and clears 2 and 3", true, "A\rB\r\r\r\r\r\r\r\r\rZ\rn",
       {{2, "n"}, {3, ""}, {12, "Z"}}},
      {"a word of 85 is cut at the line end", false, std::string(85, 'x'),
       {{14, std::string(79, 'x')}, {15, std::string(6, 'x')}}},
      {"after a cut, the next wrap moves only what followed", false,
       std::string(79, 'x') + std::string(70, 'y') + " zzzzzzzzzz",
       {{14, std::string(79, 'x')}, {15, std::string(70, 'y')}, {16, "zzzzzzzzzz"}}},
  };
  for (const Case& c : cases) {
    Start();
    if (c.callerSide) fp.link.CallerTypes(c.typed);
    else fp.keyboard.Type(c.typed);
    Chat([&] {
      for (const auto& [row, text] : c.rows) EXPECT_EQ(Trim(Row(row)), text) << c.what << ", row " << row;
    });
  }
}

TEST_F(SysopChatTest, BackspaceRubsOutAndDoesNothingAtColumnOne) {
  Start();
  fp.keyboard.Type("\bab\b\b\bc");
  fp.link.CallerTypes("xy\x7f");  // DEL, as telnet programs send Backspace
  Chat([&] {
    EXPECT_EQ(Trim(Row(14)), "c");
    EXPECT_EQ(Trim(Row(2)), "x");
    EXPECT_EQ(fp.screen.CursorCol(), 2);
    EXPECT_EQ(Count(fp.link.TakeSent(), "\b \b"), 3) << "two on the sysop side, one on the caller's";
  });
}

TEST_F(SysopChatTest, EscFromEitherSideEndsTheChatAndTheScreenRedraws) {
  for (bool callerEsc : {false, true}) {
    Start();
    fp.keyboard.Type("bye");
    if (callerEsc) fp.link.CallerTypes("ok\x1b");
    else fp.keyboard.Type("\x1b");
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR) << callerEsc;
    EXPECT_EQ(Row(1).substr(0, 14), "Vantrell v1.30") << "cleared with the title";
    EXPECT_EQ(Trim(Row(14)), "");
    // The caller's Esc is known to be alone once the short wait for the rest of a sequence
    // (two ticks) has passed with nothing.
    EXPECT_EQ(multitasker.releases, callerEsc ? 2 : 0) << "no other wait: the input was there";
  }
}

// A caller's arrow key or any other sequence is one key in the chat, and no character: the chat
// goes on, and nothing of the sequence reaches the window or the screen after the chat.
TEST_F(SysopChatTest, TheCallersSequencesStayInTheChat) {
  struct Case {
    const char* what;
    std::string first, rest;  // the rest arrives at the first tick the chat waits
  };
  const Case cases[] = {
      {"arrows and editing keys", "\x1b[A\x1bOB\x1b[6~\x1b[H\x1b[1;5D\x1bOPok", ""},
      {"Esc now, the rest of its sequence within the short wait", "o\x1b", "[Ak"},
      {"cut after the bracket", "o\x1b[", "Ak"},
      {"Esc twice, then a sequence", "o\x1b\x1b", "[Bk"},
  };
  for (const Case& c : cases) {
    Start();
    fp.link.CallerTypes(c.first);
    int ticks = 0;
    bool looked = false;
    multitasker.onTick = [&] {
      if (++ticks == 1 && !c.rest.empty()) {
        fp.link.CallerTypes(c.rest);
        return;
      }
      if (looked || !fp.link.fromCaller.empty()) return;
      looked = true;  // the caller's bytes are all read
      // No key costs a pass of its own: the first quiet moment finds everything typed.
      EXPECT_EQ(ticks, c.rest.empty() ? 1 : 2) << c.what;
      EXPECT_EQ(Trim(Row(2)), "ok") << c.what;
      EXPECT_EQ(Row(13).substr(42, 6), "Ctrl-R") << c.what << ": still in the chat";
      fp.keyboard.Type("\x1b");
    };
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR) << c.what;
    EXPECT_TRUE(looked) << c.what;
    fp.link.CallerTypes("z");
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'z') << c.what << ": nothing of a sequence is left over";
  }
}

TEST_F(SysopChatTest, CtrlRFromEitherSideRedrawsWithBothWindowsEmpty) {
  for (bool fromCaller : {false, true}) {
    Start();
    fp.keyboard.Type("sysop text");
    fp.link.CallerTypes("caller text");
    int quiet = 0;
    multitasker.onTick = [&] {
      ++quiet;
      if (quiet == 1) {
        EXPECT_EQ(Trim(Row(14)), "sysop text");
        terminal.Flush();
        fp.link.TakeSent();
        if (fromCaller) fp.link.CallerTypes("\x12");
        else fp.keyboard.Type("\x12");
      } else if (quiet == 2) {
        EXPECT_EQ(Trim(Row(14)), "") << fromCaller;
        EXPECT_EQ(Trim(Row(2)), "") << fromCaller;
        EXPECT_EQ(Row(13).substr(42, 6), "Ctrl-R") << fromCaller;
        EXPECT_EQ(fp.screen.CursorRow(), 14);
        EXPECT_NE(fp.link.TakeSent().find("Ctrl-R = Refresh Screen"), std::string::npos) << "the caller's too";
        fp.keyboard.Type("\x1b");
      }
    };
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR);
    EXPECT_EQ(quiet, 2);
  }
}

// Both sides type in the same pass, one of them Ctrl-R: the frame is drawn again and the other
// side's character is the first thing in its emptied window, not lost.
TEST_F(SysopChatTest, ACharacterTypedWithTheOtherSidesCtrlRIsKept) {
  for (bool sysopRedraws : {false, true}) {
    Start();
    int quiet = 0;
    multitasker.onTick = [&] {
      ++quiet;
      if (quiet == 1) {
        fp.keyboard.Type(sysopRedraws ? "\x12" : "s");
        fp.link.CallerTypes(sysopRedraws ? "c" : "\x12");
      } else if (quiet == 2) {
        EXPECT_EQ(Trim(Row(2)), sysopRedraws ? "c" : "") << sysopRedraws;
        EXPECT_EQ(Trim(Row(14)), sysopRedraws ? "" : "s") << sysopRedraws;
        fp.keyboard.Type("\x1b");
      }
    };
    EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR);
    EXPECT_EQ(quiet, 2);
  }
}

TEST_F(SysopChatTest, LocalCallHasNoCallerWindowInput) {
  Start(/*remote=*/false);
  fp.link.CallerTypes("ignored");  // the link is not open in a local call
  fp.keyboard.Type("just me");
  Chat([&] {
    EXPECT_EQ(Trim(Row(14)), "just me");
    for (int row = 2; row <= 12; ++row) EXPECT_EQ(Trim(Row(row)), "") << row;
  });
  EXPECT_EQ(fp.link.TakeSent(), "");
}

TEST_F(SysopChatTest, ClockRedrawnAtColumn73AndTheCursorGoesBack) {
  Start();
  fp.keyboard.Type("ab");
  int waits = 0;
  multitasker.onTick = [&] {
    if (++waits == 1) {
      fp.clock.SetTimeOfDay(10, 1, 0);
      return;
    }
    if (waits == 2) {
      EXPECT_EQ(Row(1).substr(49, 7), "10:00am") << "the chat began then";
      EXPECT_EQ(Row(1).substr(72, 8), "10:01am ");
      EXPECT_EQ(fp.screen.At(73, 1).attr, 0x3C);
      EXPECT_EQ(fp.screen.CursorRow(), 14);
      EXPECT_EQ(fp.screen.CursorCol(), 3);
      fp.keyboard.Type("\x1b");
    }
  };
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kCtrlR);
  EXPECT_EQ(waits, 2) << "one wait per quiet pass, no spinning";
}

// A keyboard whose Alt key shows its Alt state only from the second look on: the key came in
// just after the pass's idle checks asked.
class LateAltKeyboard : public LocalKeyboard {
 public:
  void Press(std::uint8_t scanCode) {
    key_ = LocalKey{0, scanCode, true};
    looks_ = 0;
  }
  bool KeyWaiting() override { return key_.has_value(); }
  std::optional<LocalKey> ReadKey() override { return std::exchange(key_, std::nullopt); }
  bool AltHeld() override { return key_ && ++looks_ > 1; }

 private:
  std::optional<LocalKey> key_;
  int looks_ = 0;
};

TEST_F(SysopChatTest, AnAltKeyArrivingAfterThePassesIdleChecksStillActs) {
  Start();
  LateAltKeyboard late;
  fp.keyboards.Attach(late, KeySource::kAttachedConsole);
  int quiet = 0;
  multitasker.onTick = [&] {
    if (++quiet == 1) late.Press(scan::kAltH);
    if (quiet == 3) fp.keyboard.Type("\x1b");  // only if Alt-H was lost
  };
  EXPECT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value()) << "Alt-H was dropped";
  EXPECT_FALSE(fp.link.dtrChanges.empty()) << "hung up";
  fp.keyboards.Detach(late);
}

// Supervision goes on inside the chat: the carrier, the sysop's Alt keys and the time limit.
// Each ends the call once, so each has a fixture of its own.
class ChatEndTest : public SysopChatTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChatEndTest, SupervisionEndsTheCallFromInside) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* sent;  // in what the caller was sent; "" for nothing in particular
  };
  const Case cases[] = {
      {"carrier lost", [this] { fp.link.carrier = false; }, ""},
      {"Alt-X", [this] { fp.keyboard.PressAlt(scan::kAltX); }, ""},
      {"time limit at the clock's redraw", [this] { fp.clock.Advance(TicksForSeconds(31 * 60)); },
       "Time Limit Exceeded"},
  };
  const Case& c = cases[GetParam()];
  Start();
  bool acted = false;
  multitasker.onTick = [&] {
    if (!acted) c.act();
    acted = true;
  };
  EXPECT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value()) << c.what;
  terminal.Flush();
  EXPECT_NE(fp.link.TakeSent().find(c.sent), std::string::npos) << c.what;
}

INSTANTIATE_TEST_SUITE_P(CarrierAltXAndTime, ChatEndTest, ::testing::Values(0, 1, 2));

constexpr std::string_view kTimeLimitMessage = "**** Time Limit Exceeded. Call Back Tomorrow ****";

// A console that notes the clock at each forced draw showing the time limit's message.
class TimeLimitWatch : public ScreenPresenter {
 public:
  explicit TimeLimitWatch(FakeClock& clock) : clock_(clock) {}
  void Present(const LocalScreen& screen, bool force) override {
    if (!force) return;
    for (int row = 1; row <= 23; ++row) {
      if (screen.RowText(row).find(kTimeLimitMessage) == std::string::npos) continue;
      if (firstShown < 0) firstShown = clock_.Ticks();
      lastShown = clock_.Ticks();
      return;
    }
  }
  void Suspend() override {}
  void Resume() override {}
  bool HasConsole() const override { return true; }
  std::int32_t firstShown = -1, lastShown = -1;

 private:
  FakeClock& clock_;
};

// The time limit ends the call with its message on both screens, in a chat as at a prompt: the
// caller is sent it, and the console shows it for a pause before the door closes, also on a line
// whose hang-up does not wait (a socket or a pseudo-terminal has no DTR to hold down).
class TimeLimitTest : public SysopChatTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TimeLimitTest, MessageStaysOnBothScreens) {
  const bool inChat = GetParam();
  StartCall("30");
  supervisor.SetSysopNames("", "Sam Sysop");
  fp.link.hasDtr = false;
  TimeLimitWatch console(fp.clock);
  fp.presenters.Attach(console);
  if (inChat) fp.keyboard.PressExtended(scan::kF6);
  bool late = false;
  multitasker.onTick = [&] {
    if (!late) fp.clock.Advance(TicksForSeconds(31 * 60));
    late = true;
  };
  EXPECT_TRUE(EndCode([&] { keys.GetKey(KeyCase::kAsTyped); }).has_value());
  fp.presenters.Detach(console);
  if (inChat) {
    EXPECT_EQ(Row(13).substr(42, 6), "Ctrl-R") << "it ended inside the chat";
  }
  EXPECT_NE(fp.link.TakeSent().find(kTimeLimitMessage), std::string::npos) << "the caller's screen";
  ASSERT_GE(console.firstShown, 0) << "never on the console";
  EXPECT_GE(console.lastShown - console.firstShown, supervision::kTimeLimitPauseTicks);
}

INSTANTIATE_TEST_SUITE_P(AtAPromptAndInAChat, TimeLimitTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "InAChat" : "AtAPrompt"; });

}  // namespace
}  // namespace brelk
