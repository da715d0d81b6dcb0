// The caller's links and the sysop's console of the real brelk: option S on a pseudo-terminal
// (raw while the call runs, restored after it however it ends), DOOR32.SYS raw telnet, the
// sysop's Alt keys through a real terminal's encoding, a console smaller than 80 x 25, and the
// console put back after a normal end and after a fatal signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;
using namespace std::string_literals;

void WriteSettings(const e2e::TempDir& dir, const std::string& dropFileName) {
  e2e::WriteSettingsFiles(dir, e2e::BoardSettings("Quay Street BBS", dropFileName));
}

// DORINFO1.DEF for an ANSI caller on com port comPort ("COM0" is a local call).
void WriteDorinfo(const e2e::TempDir& dir, const std::string& comPort) {
  WriteSettings(dir, "DORINFO#.DEF");
  dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "QUAY STREET BBS", .comPort = comPort, .first = "TOM", .last = "HARDY"}));
}

// DOOR32.SYS for a telnet caller on the harness's socket.
void WriteDoor32(const e2e::TempDir& dir) {
  WriteSettings(dir, "DOOR32.SYS");
  dir.Write("DOOR32.SYS", e2e::Door32("Quay Street BBS", "Tom Hardy"));
}

bool Cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }

constexpr const char* kMenu = "Quit back to the BBS";

// A local call (COM0) watched on the sysop's console, a pseudo-terminal of the given size.
e2e::DoorOptions LocalConsoleCall(int cols = 80, int rows = 25) {
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kNone;
  options.console = true;
  options.consoleCols = cols;
  options.consoleRows = rows;
  return options;
}

TEST(CommE2eTest, OptionSPutsTheCallersTerminalInRawModeAndRestoresIt) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM1");
  e2e::DoorOptions options;
  options.args = {"1/S"};
  e2e::Door door(dir, options);
  ASSERT_TRUE(Cooked(door.CallerTermios()));
  ASSERT_TRUE(door.WaitCaller(kMenu, 10s)) << door.caller().Text();
  const termios raw = door.CallerTermios();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
  door.SendCaller("q");
  EXPECT_EQ(door.WaitExit(5s), 0);
  EXPECT_TRUE(Cooked(door.CallerTermios()));
}

TEST(CommE2eTest, SigtermEndsTheCallThroughTheExitWithTheTerminalInOrder) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM1");
  e2e::DoorOptions options;
  options.args = {"1/S"};
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller(kMenu, 10s)) << door.caller().Text();
  const std::size_t before = door.CallerBytes().size();
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.WaitExit(5s), 0);
  const std::string tail = door.CallerBytes().substr(before);
  EXPECT_EQ(tail, "\x1b[0m");  // ExitToBbs resets the caller's colours, and nothing else is sent
  EXPECT_TRUE(Cooked(door.CallerTermios()));
}

TEST(CommE2eTest, RawTelnetKeysArriveWithoutTheirCommandsAndNothingIsNegotiated) {
  e2e::TempDir dir;
  WriteDoor32(dir);
  e2e::DoorOptions options;
  options.args = {"1/T"};
  options.caller = e2e::CallerLine::kSocket;
  e2e::Door door(dir, options);
  // A client's opening negotiation, arriving before the door reads anything.
  door.SendCaller("\xff\xfb\x18\xff\xfd\x01\xff\xfa\x18\x00" "ANSI\xff\xf0");
  ASSERT_TRUE(door.WaitCaller(kMenu, 10s)) << door.caller().Text();
  // Ctrl-C turns the pointer into a visible one; then Down, Enter would choose; q quits.
  door.SendCaller("\xff\xf1q\r\0"s);
  EXPECT_EQ(door.WaitExit(5s), 0) << door.caller().Text();
  const std::string& bytes = door.CallerBytes();
  for (char command : {'\xfb', '\xfc', '\xfd', '\xfe', '\xfa'})
    EXPECT_EQ(bytes.find(std::string("\xff") + command), std::string::npos) << int(command);
}

TEST(CommE2eTest, SysopAltHHangsUpTheSocketCaller) {
  e2e::TempDir dir;
  WriteDoor32(dir);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitConsole(kMenu, 10s)) << door.console().Text();
  ASSERT_TRUE(door.WaitCaller(kMenu, 5s)) << door.caller().Text();
  // The console's cursor stands where the caller's does, once the pointer is a glyph the
  // caller's terminal draws too (Ctrl-C).
  door.SendCaller("\x03");
  EXPECT_TRUE(door.WaitFor([&] {
    return door.console().CursorRow() == door.caller().CursorRow() &&
           door.console().CursorCol() == door.caller().CursorCol();
  })) << door.console().CursorRow() << "," << door.console().CursorCol() << " vs " << door.caller().CursorRow()
      << "," << door.caller().CursorCol();
  door.SendConsoleChar('h', VTERM_MOD_ALT);  // the terminal sends ESC h
  EXPECT_EQ(door.WaitExit(5s), 0);
  // The message is on row 25 only until the exit blanks it, so look for it in the stream.
  EXPECT_NE(door.ConsoleBytes().find("Hanging Up..."), std::string::npos);
  EXPECT_TRUE(Cooked(door.ConsoleTermios()));
}

TEST(CommE2eTest, LocalCallOnTheConsoleTakesTerminalKeysAndLeavesTheTerminalAsItWas) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM0");
  e2e::Door door(dir, LocalConsoleCall());
  ASSERT_TRUE(door.WaitConsole(kMenu, 10s)) << door.console().Text();
  const e2e::Screen& console = door.console();
  EXPECT_EQ(console.Row(1), "Vantrell v1.30");
  EXPECT_EQ(console.At(23, 5).text, "\u2580");
  // Light cyan on blue, drawn with the console's own bright colours.
  EXPECT_EQ(console.At(23, 5).PcAttribute(), 0x1B);
  EXPECT_FALSE(Cooked(door.ConsoleTermios()));
  EXPECT_EQ(console.At(24, 9).text, "\u25ba");  // the pointer, CP437 16, shows its glyph

  door.SendConsoleChar(3);  // Ctrl-C: a key for the menu, not a signal
  door.SendConsoleKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(door.WaitFor([&] { return console.At(24, 10).text == "\u00bb"; })) << console.Text();
  door.SendConsoleChar('q');
  EXPECT_EQ(door.WaitExit(5s), 0);
  EXPECT_TRUE(Cooked(door.ConsoleTermios()));
  EXPECT_FALSE(console.Contains(kMenu)) << "the full-screen mode was not left";
}

TEST(CommE2eTest, AConsoleSmallerThan80By25ShowsWhatFitsAndKeepsWorking) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM0");
  e2e::Door door(dir, LocalConsoleCall(40, 12));
  ASSERT_TRUE(door.WaitConsole("^C=Cursor", 10s)) << door.console().Text();
  EXPECT_EQ(door.console().Row(1), "Vantrell v1.30");
  EXPECT_EQ(door.console().At(23, 5).text, "\u2580");
  EXPECT_FALSE(door.console().Contains(kMenu));  // row 17 is off this console
  door.SendConsoleChar('q');
  EXPECT_EQ(door.WaitExit(5s), 0);
  EXPECT_TRUE(Cooked(door.ConsoleTermios()));
}

TEST(CommE2eTest, AConsoleThatGrowsIsDrawnWhole) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM0");
  e2e::Door door(dir, LocalConsoleCall(40, 12));
  ASSERT_TRUE(door.WaitConsole("^C=Cursor", 10s)) << door.console().Text();
  door.ResizeConsole(80, 25);
  // The next refresh follows the new size; a key makes the door draw.
  door.SendConsoleChar(3);
  ASSERT_TRUE(door.WaitConsole(kMenu, 5s)) << door.console().Text();
  door.SendConsoleChar('q');
  EXPECT_EQ(door.WaitExit(5s), 0);
}

TEST(CommE2eTest, AltJRunsTheShellOnAClearedConsoleInItsNormalMode) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM0");
  // The "shell" notes the terminal's mode it was given, shows where its output lands, and ends
  // when the sysop presses Enter.
  dir.Write("shell.sh", "#!/bin/sh\nstty -a > \"$PWD/stty.txt\"\necho SHELL-HERE\nread x\nexit 0\n");
  chmod(dir.PathOf("shell.sh").c_str(), 0755);
  e2e::DoorOptions options = LocalConsoleCall();
  options.env = {{"SHELL", dir.PathOf("shell.sh")}};
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitConsole(kMenu, 10s)) << door.console().Text();
  door.SendConsoleChar('j', VTERM_MOD_ALT);
  ASSERT_TRUE(door.WaitConsole("SHELL-HERE", 5s)) << door.console().Text();
  const std::string modes = dir.Read("stty.txt");
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  // The shell starts on a cleared terminal at row 5, not under the door's old screen.
  EXPECT_EQ(door.console().Row(5), "SHELL-HERE") << door.console().Text();
  EXPECT_FALSE(door.console().Contains(kMenu)) << door.console().Text();
  EXPECT_FALSE(door.console().Contains("Boot User")) << door.console().Text();
  door.SendConsole("\r");
  // Back from the shell the door takes keys where it was: the menu still waits for its choice.
  ASSERT_TRUE(door.WaitFor([&] { return !door.console().Contains("SHELL-HERE"); }, 5s)) << door.console().Text();
  EXPECT_TRUE(door.Running());
  door.SendConsoleChar('q');
  EXPECT_EQ(door.WaitExit(5s), 0);
}

TEST(CommE2eTest, AFatalSignalStillPutsTheConsoleBack) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // inherited by the door: no core file from the signal
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM0");
  e2e::Door door(dir, LocalConsoleCall());
  ASSERT_TRUE(door.WaitConsole(kMenu, 10s)) << door.console().Text();
  kill(door.pid(), SIGSEGV);
  const std::optional<int> code = door.WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  // 128 + SIGSEGV, or a sanitizer's own exit code when it takes the signal after us.
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(Cooked(door.ConsoleTermios()));
  EXPECT_FALSE(door.console().Contains(kMenu)) << "the full-screen mode was not left";
}

TEST(CommE2eTest, OptionSWithAFatalSignalStillRestoresTheCallersTerminal) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  e2e::TempDir dir;
  WriteDorinfo(dir, "COM1");
  e2e::DoorOptions options;
  options.args = {"1/S"};
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller(kMenu, 10s)) << door.caller().Text();
  ASSERT_TRUE(dir.Exists("brelk-node1.sock"));
  kill(door.pid(), SIGABRT);
  EXPECT_EQ(door.WaitExit(5s), 128 + SIGABRT);
  EXPECT_TRUE(Cooked(door.CallerTermios()));
  EXPECT_FALSE(dir.Exists("brelk-node1.sock")) << "the attached-console socket goes too";
}

}  // namespace
}  // namespace brelk
