// End-to-end harness: runs the built brelk the way a BBS does, in a scratch directory, with the
// caller on a pseudo-terminal or a socket and optionally the sysop's console on a second
// pseudo-terminal, and renders both streams through a real terminal emulator (libvterm).
//
//   brelk::e2e::TempDir dir;
//   dir.Write("DORINFO1.DEF", "...");
//   brelk::e2e::Door door(dir, {.args = {"1/S"}});          // caller on a pty as stdin/stdout
//   ASSERT_TRUE(door.WaitCaller("Press [ENTER]"));           // bounded wait on the rendering
//   door.SendCaller("\r");
//   EXPECT_EQ(door.WaitExit(), 0);
//
// Waits poll the door's output until a predicate holds or the timeout passes; nothing sleeps.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk::e2e {

using namespace std::chrono_literals;

// F1..F12 as a VTermKey (the C macro VTERM_KEY_FUNCTION gives an int).
inline VTermKey FunctionKey(int n) { return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)); }

// A scratch directory, removed with its contents when destroyed (kept when BRELK_KEEP_TEMP is
// set, for looking at a failure).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;  // "" when absent
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// One cell as the emulator shows it. Colours are palette indexes (0-15, ANSI order), -1 for the
// terminal's default.
struct ScreenCell {
  std::string text;  // UTF-8 glyph, " " for an empty cell
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  // The cell as a PC attribute byte (bits 0-2 colour, 3 bright, 4-6 background, 7 blink), for
  // comparing with the door's local screen: default colours read as light grey on black, bold
  // or an index 8-15 as bright, reverse swaps the colours.
  std::uint8_t PcAttribute() const;
};

// A terminal emulator fed with one byte stream. cp437: bytes 128-255 are PC glyphs (a BBS
// caller's terminal); otherwise the stream is UTF-8 (the sysop's console).
class Screen {
 public:
  Screen(int cols, int rows, bool cp437);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(std::string_view bytes);
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // Row 1..rows as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  // All rows joined by "\n".
  std::string Text() const;
  bool Contains(std::string_view text) const;
  ScreenCell At(int col, int row) const;  // 1-based
  int CursorCol() const;                  // 1-based
  int CursorRow() const;
  // Key presses as this terminal encodes them (VTERM_KEY_FUNCTION(1), VTERM_KEY_UP, ...;
  // VTERM_MOD_ALT sends ESC first). The bytes join TakeReplies.
  void Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void Resize(int cols, int rows);
  void Char(std::uint32_t c, VTermModifier mod = VTERM_MOD_NONE);
  // What the terminal sent back (answers to queries, key presses) since the last call.
  std::string TakeReplies();

 private:
  static void OnOutput(const char* s, size_t len, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  int cols_, rows_;
  bool cp437_;
  std::string replies_;
};

enum class CallerLine {
  kNone,    // a local call: no caller at all
  kPty,     // option S: the caller's pty is the door's stdin and stdout
  kSocket,  // DOOR32.SYS: one end of a socketpair, inherited as descriptor kCallerDescriptor
};

// The descriptor number the door's end of the socketpair has, for the DOOR32.SYS handle line.
inline constexpr int kCallerDescriptor = 10;

// Where the door's standard error goes (unless stderrOnConsole puts it on the console).
enum class ErrorOutput {
  kFile,          // a file of its own
  kPipe,          // a pipe of its own, as a BBS gives one for its log
  kCallerPty,     // with kPty: the caller's own terminal, the same open file as stdin and stdout
  kCallerDevTty,  // with kPty: the caller's terminal again, opened as /dev/tty
};

struct DoorOptions {
  std::vector<std::string> args;                            // after the program name: {"3/S"}
  std::vector<std::pair<std::string, std::string>> env;     // added to (or replacing) ours
  CallerLine caller = CallerLine::kPty;
  // The sysop's console as the door's stdin and stdout (TERM=xterm-256color, LC_ALL=C.UTF-8
  // unless env says otherwise). Not with kPty, which owns stdin and stdout; without a console
  // and without kPty they are /dev/null.
  bool console = false;
  int consoleCols = 80, consoleRows = 25;
  // Standard error on the console's terminal too, as when a sysop runs the door at a shell
  // prompt (Stderr() is then empty); otherwise a file of its own.
  bool stderrOnConsole = false;
  ErrorOutput stderrTo = ErrorOutput::kFile;
  bool answerQueries = true;  // the emulators answer the door's queries, as a real terminal does
  // The caller's terminal reads UTF-8 (an ordinary Linux terminal), not CP437 (a BBS terminal).
  bool callerUtf8 = false;
  std::string binary;         // empty: $BRELK_BINARY, which CTest sets
  // The door's clock: the real one unless set. Set, the door runs under libfaketime from
  // kFakeClockStart at fakeClock times real speed: 1 for dates a test can know in advance, more
  // for a test that would otherwise sit through the door's fixed pauses, or 0 for a clock held at
  // that moment, so that a timed pause never ends: a door that then exits took none, and one that
  // leaves a pause on a key left it on that key.
  std::optional<int> fakeClock;
};

// Where the door's fake clock starts: a fixed moment, so the same commit meets the same dates
// and times of day whenever it is tested.
inline constexpr const char* kFakeClockStart = "2026-12-23 10:00:00";
// libfaketime, which scripts/setup-machine.sh installs; a door asked for a fake clock without it
// is not started (the test fails, saying so).
inline constexpr const char* kLibFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
bool HaveFakeClock();

// The running door. Destroying it kills the door (and its process group) if still running.
class Door {
 public:
  Door(const TempDir& dir, DoorOptions options);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  void SendCaller(std::string_view bytes);
  void SendConsole(std::string_view bytes);
  void SendConsoleKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void SendConsoleChar(std::uint32_t c, VTermModifier mod = VTERM_MOD_NONE);
  // Gives the console pty a new size (the door gets SIGWINCH) and the emulator the same size.
  void ResizeConsole(int cols, int rows);
  // Drops the caller's line: closes the harness's end of the pty (the door sees a hang-up) or
  // of the socket (end of input).
  void HangUpCaller();

  // Reads the door's output until done() holds; false when timeout passes first or the door
  // has ended without done() holding. Once the door has ended, everything it wrote has been
  // read before done() is asked the last time.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms);
  bool WaitCaller(std::string_view text, std::chrono::milliseconds timeout = 5000ms);
  bool WaitConsole(std::string_view text, std::chrono::milliseconds timeout = 5000ms);
  // Until the bytes sent to the caller hold these (the exact end of a screen, say, where a line
  // of its text would be found before the rest of the screen has come).
  bool WaitCallerBytes(std::string_view bytes, std::chrono::milliseconds timeout = 5000ms);
  // Takes what the door has written so far, without waiting: for a test that waits on one door
  // while reading another.
  void ReadPending();
  // The exit code (128 + n when killed by signal n); nullopt when still running at the timeout.
  // Once the door has ended, everything it wrote has been read.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 10000ms);
  bool Running();

  const Screen& caller() const { return caller_; }
  const Screen& console() const { return console_; }
  const std::string& CallerBytes() const { return callerBytes_; }   // everything sent to the caller
  const std::string& ConsoleBytes() const { return consoleBytes_; }
  // What the door wrote to a file or pipe of its own on standard error (a pipe is read to its
  // end by WaitExit; it holds up to 64 KiB before the door would block on it).
  std::string Stderr() const;
  pid_t pid() const { return pid_; }
  // The line settings of the caller's pty and of the console pty as the door left them.
  termios CallerTermios() const;
  termios ConsoleTermios() const;

 private:
  void Pump(int timeoutMs);
  void Drain();
  void Finish();
  // ended is the line's flag, which Pump sets when the master reads its end.
  void Fence(int masterFd, int slaveFd, const bool& ended, std::string& bytes);
  void ReadStderrPipe();
  void Reap(bool wait);
  void SendTo(int fd, std::string_view bytes);

  DoorOptions options_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  int callerFd_ = -1, callerSlaveFd_ = -1;
  int consoleFd_ = -1, consoleSlaveFd_ = -1;
  bool callerEnded_ = false, consoleEnded_ = false;
  bool finished_ = false;
  std::string stderrPath_;
  int stderrPipe_ = -1;  // the read end, with ErrorOutput::kPipe
  std::string stderrBytes_;
  Screen caller_;
  Screen console_;
  std::string callerBytes_, consoleBytes_;
};

}  // namespace brelk::e2e
