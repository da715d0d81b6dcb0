// The real brelk: F6 chat on a console call, and an option-S call watched, steered and chatted
// with from a second terminal through `brelk 1/W`, including a watcher that never reads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "console/console_protocol.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using namespace std::chrono_literals;
using e2e::WriteCall;

constexpr const char* kSocket = "brelk-node1.sock";
constexpr const char* kMenuEnd = "uit back to the BBS";  // the Q is a highlighted hot key
constexpr const char* kDetached = "Detached from node 1; the call goes on.";
// The bound for what comes at once when all is well: far past any delay a loaded machine adds.
constexpr auto kGenerous = 30s;

int Count(const std::string& haystack, std::string_view needle) {
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// A caller on the pseudo-terminal, the call watched from elsewhere.
e2e::DoorOptions OptionS() {
  e2e::DoorOptions options;
  options.args = {"1/S"};
  return options;
}

e2e::DoorOptions Watcher() {
  e2e::DoorOptions options;
  options.args = {"1/W"};
  options.caller = e2e::CallerLine::kNone;
  options.console = true;
  return options;
}

// An option-S call in dir at its menu, with `brelk 1/W` attached and showing the menu too.
void StartWatchedCall(const e2e::TempDir& dir, std::optional<e2e::Door>& call, std::optional<e2e::Door>& watcher) {
  WriteCall(dir, "60");
  call.emplace(dir, OptionS());
  ASSERT_TRUE(call->WaitCaller(kMenuEnd, 10s)) << call->caller().Text();
  watcher.emplace(dir, Watcher());
  ASSERT_TRUE(watcher->WaitConsole(kMenuEnd)) << watcher->Stderr();
}

// A DOOR32 caller on a call with a console of its own, whose shell (Alt-J) ends at once.
e2e::DoorOptions ConsoleCallWithAShellThatEndsAtOnce(const e2e::TempDir& dir) {
  WriteCall(dir, "60", /*door32=*/true);
  dir.Write("shell.sh", "#!/bin/sh\nexit 0\n");
  chmod(dir.PathOf("shell.sh").c_str(), 0755);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  options.env = {{"SHELL", dir.PathOf("shell.sh")}};
  return options;
}

// Both sides of the chat as each terminal shows it: the frame, each side's typing in its own
// window, Esc from the caller back to the redrawn menu.
void ExpectChatBothWays(e2e::Door& caller, const std::function<void(std::string_view)>& sysopTypes,
                        const std::function<const e2e::Screen&()>& sysopScreen) {
  ASSERT_TRUE(caller.WaitFor([&] {
    return caller.caller().Row(1).find("Chat Began:") != std::string::npos &&
           sysopScreen().Row(13).find("Esc = Exit") != std::string::npos;
  })) << caller.caller().Text() << "\n--\n" << sysopScreen().Text();
  EXPECT_NE(caller.caller().Row(1).find("Mary Ann"), std::string::npos) << caller.caller().Row(1);
  EXPECT_NE(caller.caller().Row(13).find("Sam Sysop"), std::string::npos) << caller.caller().Row(13);
  EXPECT_EQ(caller.caller().At(52, 1).text, ":") << "the chat's start time from column 50: " << caller.caller().Row(1);
  EXPECT_EQ(caller.caller().At(75, 1).text, ":") << "the current time from column 73: " << caller.caller().Row(1);
  EXPECT_EQ(caller.caller().At(1, 1).bg, 6) << "the bar cyan";

  sysopTypes("hello there");
  ASSERT_TRUE(caller.WaitFor([&] { return caller.caller().Row(14) == "hello there"; })) << caller.caller().Text();
  EXPECT_EQ(caller.caller().At(1, 14).fg % 8, 7) << "the sysop's text white";
  caller.SendCaller("hi sysop");
  ASSERT_TRUE(caller.WaitFor([&] { return sysopScreen().Row(2) == "hi sysop"; })) << sysopScreen().Text();
  EXPECT_EQ(sysopScreen().Row(14), "hello there");
  EXPECT_EQ(sysopScreen().Row(25).find("Time:") != std::string::npos, true) << "the status bar stays local";
  EXPECT_EQ(caller.caller().Text().find("(F1)"), std::string::npos);

  caller.SendCaller("\x1b");
  ASSERT_TRUE(caller.WaitFor([&] {
    return caller.caller().Contains(kMenuEnd) && sysopScreen().Contains(kMenuEnd);
  })) << caller.caller().Text();
}

TEST(ChatE2eTest, F6OnAConsoleCallChatsBothWays) {
  e2e::TempDir dir;
  WriteCall(dir, "60", /*door32=*/true);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller(kMenuEnd, 10s)) << door.caller().Text();
  EXPECT_FALSE(dir.Exists(kSocket)) << "a call with a console of its own does not listen";
  door.SendConsoleKey(e2e::FunctionKey(6));
  ExpectChatBothWays(
      door, [&](std::string_view text) { door.SendConsole(text); }, [&]() -> const e2e::Screen& { return door.console(); });
  door.SendCaller("Q");
  EXPECT_EQ(door.WaitExit(10s), 0);
}

TEST(ChatE2eTest, OptionSCallWatchedSteeredAndChattedWithFromAnotherTerminal) {
  e2e::TempDir dir;
  WriteCall(dir, "60");
  e2e::Door call(dir, OptionS());
  ASSERT_TRUE(call.WaitCaller(kMenuEnd, 10s)) << call.caller().Text();
  struct stat st {};
  ASSERT_EQ(lstat(dir.PathOf(kSocket).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    e2e::Door watcher(dir, Watcher());
    ASSERT_TRUE(watcher.WaitFor([&] {
      return watcher.console().Contains(kMenuEnd) && watcher.console().Row(25).find("Time:60") != std::string::npos;
    })) << watcher.console().Text() << watcher.Stderr();
    EXPECT_NE(watcher.console().Row(24).find("(F1) Boot User"), std::string::npos);
    EXPECT_NE(watcher.console().Row(25).find("User:Mary Ann"), std::string::npos);

    e2e::Door second(dir, Watcher());
    const std::optional<int> refused = second.WaitExit(5s);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(*refused, 0);
    EXPECT_NE(second.Stderr().find("already attached"), std::string::npos) << second.Stderr();
    EXPECT_EQ(Count(second.Stderr(), "\n"), 1) << second.Stderr();

    watcher.SendConsoleKey(e2e::FunctionKey(3));
    ASSERT_TRUE(watcher.WaitFor([&] { return watcher.console().Row(25).find("Time:61") != std::string::npos; }))
        << watcher.console().Row(25);

    watcher.SendConsoleChar('j', VTERM_MOD_ALT);  // no shell from here
    ASSERT_TRUE(watcher.WaitFor([&] {
      return watcher.console().Row(25).find("no shell from an attached console") != std::string::npos;
    })) << watcher.console().Row(25);

    watcher.SendConsoleKey(e2e::FunctionKey(6));
    ExpectChatBothWays(
        call, [&](std::string_view text) { watcher.SendConsole(text); },
        [&]() -> const e2e::Screen& {
          watcher.ReadPending();
          return watcher.console();
        });

    watcher.SendConsoleChar('w', VTERM_MOD_ALT);
    EXPECT_EQ(watcher.WaitExit(5s), 0) << "Alt-W detaches";
    EXPECT_TRUE(watcher.ConsoleTermios().c_lflag & ICANON) << "the watcher's terminal is put back";
    // One line, the last thing written, once the full screen has been left.
    const std::string& shown = watcher.ConsoleBytes();
    const std::size_t said = shown.rfind(kDetached);
    ASSERT_NE(said, std::string::npos) << shown.substr(shown.size() > 400 ? shown.size() - 400 : 0);
    EXPECT_EQ(shown.substr(said), std::string(kDetached) + "\r\n");
    const std::size_t leftFullScreen = shown.rfind("\x1b[?1049l");
    ASSERT_NE(leftFullScreen, std::string::npos);
    EXPECT_LT(leftFullScreen, said);
    EXPECT_TRUE(watcher.console().Contains(kDetached)) << watcher.console().Text();
  }
  EXPECT_TRUE(call.Running()) << "the call goes on after the watcher leaves";
  call.SendCaller("\x12");  // Ctrl-R: the menu draws itself again
  ASSERT_TRUE(call.WaitFor([&] { return Count(call.CallerBytes(), kMenuEnd) >= 3; })) << call.caller().Text();

  e2e::Door again(dir, Watcher());
  ASSERT_TRUE(again.WaitConsole(kMenuEnd)) << again.Stderr();
  call.SendCaller("Q");
  EXPECT_EQ(call.WaitExit(10s), 0);
  // Once it has greeted, nothing but the door's socket (and its own terminal) ends a watcher:
  // it has no timer of its own, so one that missed the end would run until it was killed.
  EXPECT_EQ(again.WaitExit(kGenerous), 0) << again.Stderr();
  EXPECT_FALSE(dir.Exists(kSocket)) << "removed when the door ends";
  EXPECT_NE(again.ConsoleBytes().find("Good Bye"), std::string::npos) << "the last screen was shown";
  EXPECT_EQ(again.ConsoleBytes().find("Detached"), std::string::npos) << "the call ended; nobody detached";
  const termios t = again.ConsoleTermios();
  EXPECT_TRUE(t.c_lflag & ICANON) << "the watcher's terminal is put back";
  EXPECT_TRUE(t.c_lflag & ECHO);
}

// Alt-J with a shell that ends at once: the caller is sent five line ends and nothing else, and
// the call goes on where it was.
TEST(ChatE2eTest, ShellThatEndsAtOnceSendsTheCallerFiveLineEnds) {
  e2e::TempDir dir;
  e2e::Door door(dir, ConsoleCallWithAShellThatEndsAtOnce(dir));
  ASSERT_TRUE(door.WaitCaller(kMenuEnd, 10s)) << door.caller().Text();
  // The menu's last bytes: it has all been sent, and the door waits for a key.
  ASSERT_TRUE(door.WaitFor([&] { return door.CallerBytes().ends_with(e2e::MainMenuDrawn()); })) << door.caller().Text();
  const std::size_t before = door.CallerBytes().size();
  door.SendConsoleChar('j', VTERM_MOD_ALT);
  ASSERT_TRUE(door.WaitFor([&] { return door.CallerBytes().size() >= before + 10; }, 5s));
  // Ctrl-C turns the menu's pointer: whatever the shell's end sent the caller came before that.
  door.SendCaller("\x03");
  const std::string turned = e2e::PointerOnFirstItem(e2e::kTurnedPointer);
  ASSERT_TRUE(door.WaitCallerBytes(turned)) << door.caller().Text();
  const std::size_t fence = door.CallerBytes().find(turned, before);
  EXPECT_EQ(door.CallerBytes().substr(before, fence - before), "\r\n\r\n\r\n\r\n\r\n");
  door.SendCaller("Q");
  EXPECT_EQ(door.WaitExit(10s), 0) << "the menu was still waiting";
}

// Back from the shell the console has the status bar at once and nothing above it; the sysop's
// Ctrl-R then draws the whole screen (header, menu, bar) as it was. The caller is sent the five
// line ends of the shell and then only the redraw.
TEST(ChatE2eTest, BackFromTheShellTheBarIsShownAndCtrlRDrawsTheWholeScreen) {
  e2e::TempDir dir;
  e2e::Door door(dir, ConsoleCallWithAShellThatEndsAtOnce(dir));
  // The menu is whole once its pointer, the last thing drawn, has come.
  const std::string pointer = "\x1b[9;24H\x1b[31m\x10";
  auto menuDrawn = [&] {
    const std::string& bytes = door.CallerBytes();
    return bytes.size() >= pointer.size() && bytes.compare(bytes.size() - pointer.size(), pointer.size(), pointer) == 0;
  };
  auto consoleRows = [&](int from, int to) {
    std::string rows;
    for (int row = from; row <= to; ++row) rows += door.console().Row(row) + "\n";
    return rows;
  };
  ASSERT_TRUE(door.WaitFor(menuDrawn, 10s)) << door.caller().Text();
  // The console draws a screen's rows in order, and a drawing may come in pieces: the menu is
  // whole there once its bottom shadow (row 19) has come as well as its pointer.
  ASSERT_TRUE(door.WaitFor([&] {
    return door.console().Row(1).find("Vantrell v1.30") == 0 &&
           door.console().Row(9).find("\u25BAAdd") != std::string::npos &&
           door.console().Row(19).find("\u2591\u2591\u2591") != std::string::npos &&
           door.console().Row(25).find("Time:") != std::string::npos;
  })) << door.console().Text();
  const std::string menu = consoleRows(1, 24);
  const std::size_t before = door.CallerBytes().size();

  door.SendConsoleChar('j', VTERM_MOD_ALT);
  ASSERT_TRUE(door.WaitFor([&] {
    return door.CallerBytes().size() == before + 10 && door.console().Row(1).empty() &&
           door.console().Row(24).find("(F1) Boot User") != std::string::npos &&
           door.console().Row(25).find("User:Mary Ann") != std::string::npos;
  })) << door.console().Text();
  EXPECT_EQ(consoleRows(2, 23), std::string(22, '\n')) << "the screen above waits for a redraw";

  door.SendConsole("\x12");
  ASSERT_TRUE(door.WaitFor([&] {
    return door.CallerBytes().size() > before + 10 && menuDrawn() && consoleRows(1, 24) == menu;
  })) << door.console().Text();
  const std::string sent = door.CallerBytes().substr(before);
  EXPECT_EQ(sent.substr(0, 10), "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(sent.substr(10, 4), "\x1b[0m") << "then the redraw, and nothing between";
  door.SendCaller("Q");
  EXPECT_EQ(door.WaitExit(10s), 0);
}

// The caller of a watched call hangs up: the watcher's last screen, left on its terminal, says so.
TEST(ChatE2eTest, AWatchersLastScreenSaysTheCarrierWasLost) {
  e2e::TempDir dir;
  std::optional<e2e::Door> call, watcher;
  ASSERT_NO_FATAL_FAILURE(StartWatchedCall(dir, call, watcher));
  call->HangUpCaller();
  EXPECT_TRUE(call->WaitExit(5s).has_value());
  EXPECT_EQ(watcher->WaitExit(5s), 0);
  EXPECT_TRUE(watcher->console().Contains("No Carrier, Communication Lost.")) << watcher->console().Text();
  EXPECT_TRUE(watcher->console().Contains(kMenuEnd)) << "above it, the screen the call was at";
}

TEST(ChatE2eTest, WatcherWithNoCallIsRefusedWithOneLine) {
  e2e::TempDir dir;
  {
    e2e::Door none(dir, Watcher());
    EXPECT_NE(none.WaitExit(5s).value_or(0), 0);
    EXPECT_NE(none.Stderr().find("no call"), std::string::npos) << none.Stderr();
  }
  // A socket file left by a door that was killed: refused too, and replaced by the next call.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir.PathOf(kSocket);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  {
    e2e::Door stale(dir, Watcher());
    EXPECT_NE(stale.WaitExit(5s).value_or(0), 0);
    EXPECT_NE(stale.Stderr().find("no call"), std::string::npos) << stale.Stderr();
    EXPECT_EQ(Count(stale.Stderr(), "\n"), 1) << stale.Stderr();
  }
  std::optional<e2e::Door> call, watcher;
  ASSERT_NO_FATAL_FAILURE(StartWatchedCall(dir, call, watcher));
  call->HangUpCaller();
  EXPECT_TRUE(call->WaitExit(5s).has_value());
  EXPECT_EQ(watcher->WaitExit(3s), 0);
  EXPECT_FALSE(dir.Exists(kSocket)) << "removed after a hang-up too";
}

// A watcher that attaches and then never reads: the door drops it once its output backs up,
// and the caller's screens keep coming as fast as before.
TEST(ChatE2eTest, WatcherThatNeverReadsNeverSlowsTheCall) {
  e2e::TempDir dir;
  WriteCall(dir, "60");
  e2e::Door call(dir, OptionS());
  ASSERT_TRUE(call.WaitCaller(kMenuEnd, 10s));

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir.PathOf(kSocket);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string hello = console_protocol::EncodeHello();
  ASSERT_EQ(send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));

  // The door never waits on a watcher: one that never reads would hold it for ever, and each
  // redraw below would never come.
  for (int i = 1; i <= 150; ++i) {
    call.SendCaller("\x12");  // Ctrl-R redraws the menu: a new screen for the watcher each time
    ASSERT_TRUE(call.WaitFor([&] { return Count(call.CallerBytes(), kMenuEnd) >= i + 1; }, kGenerous)) << i;
  }
  EXPECT_TRUE(call.Running());

  // The door hung up on it: what was queued can still be read, then the end of the stream.
  bool ended = false;
  char buf[65536];
  for (int tries = 0; tries < 200 && !ended; ++tries) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ended = recv(fd, buf, sizeof buf, 0) <= 0;
  }
  EXPECT_TRUE(ended) << "the backed-up watcher was dropped";
  close(fd);

  // Watchers that attach and leave at once, over and over, cost the call nothing either.
  for (int i = 0; i < 40; ++i) {
    const int quick = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(quick, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (i % 2 == 0) send(quick, hello.data(), hello.size(), MSG_NOSIGNAL);
    close(quick);
    call.SendCaller("\x12");
    ASSERT_TRUE(call.WaitFor([&] { return Count(call.CallerBytes(), kMenuEnd) >= 152 + i; }, 3s)) << i;
  }

  // Garbage from a watcher is dropped the same way, and the next watcher gets in.
  const int junk = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(junk, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(send(junk, "\x02\xff\xff garbage", 11, 0), 11);
  pollfd p{junk, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 3000), 1);
  EXPECT_EQ(recv(junk, buf, sizeof buf, 0), 0) << "dropped without a word";
  close(junk);
  e2e::Door watcher(dir, Watcher());
  EXPECT_TRUE(watcher.WaitConsole(kMenuEnd)) << watcher.Stderr();
  call.SendCaller("Q");
  EXPECT_EQ(call.WaitExit(10s), 0);
}

// A watcher stopped (Ctrl-Z) while the call goes on is dropped by the door; when it runs again
// it says so in one line and exits non-zero, rather than passing for the end of the call.
TEST(ChatE2eTest, ADroppedWatcherSaysItWasDroppedAndTheCallGoesOn) {
  e2e::TempDir dir;
  std::optional<e2e::Door> call, watcher;
  ASSERT_NO_FATAL_FAILURE(StartWatchedCall(dir, call, watcher));
  ASSERT_EQ(kill(watcher->pid(), SIGSTOP), 0);
  for (int i = 1; i <= 150; ++i) {
    call->SendCaller("\x12");
    ASSERT_TRUE(call->WaitFor([&] { return Count(call->CallerBytes(), kMenuEnd) >= i + 1; }, 3s)) << i;
  }
  ASSERT_EQ(kill(watcher->pid(), SIGCONT), 0);
  const std::optional<int> code = watcher->WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_NE(watcher->Stderr().find("dropped this console"), std::string::npos) << watcher->Stderr();
  EXPECT_EQ(Count(watcher->Stderr(), "\n"), 1) << watcher->Stderr();
  EXPECT_TRUE(watcher->ConsoleTermios().c_lflag & ICANON) << "the watcher's terminal is put back";
  EXPECT_TRUE(call->Running());
  call->SendCaller("Q");
  EXPECT_EQ(call->WaitExit(10s), 0);
}

}  // namespace
}  // namespace brelk
