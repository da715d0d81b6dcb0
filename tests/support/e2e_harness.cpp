// The end-to-end harness: process start with pseudo-terminals and a socketpair, the output
// pump, and libvterm screens that tests read back.
#include "support/e2e_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/cp437.h"

extern char** environ;

namespace brelk::e2e {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// ANSI colour order to PC colour order.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ColourIndex(const VTermColor& c, bool isFg) {
  if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // An RGB colour: take the nearest of the 16 xterm colours' corners (0 or 255 per channel,
  // 128 for the dim half), enough for a test to tell the colours apart.
  const int r = c.rgb.red > 127, g = c.rgb.green > 127, b = c.rgb.blue > 127;
  const bool bright = c.rgb.red > 200 || c.rgb.green > 200 || c.rgb.blue > 200;
  return (r | g << 1 | b << 2) + (bright ? 8 : 0);
}

struct Pty {
  int master = -1;
  std::string slaveName;
};

Pty OpenPty(int cols, int rows) {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0) Fail("posix_openpt");
  if (grantpt(p.master) != 0 || unlockpt(p.master) != 0) Fail("grantpt");
  char name[128];
  if (ptsname_r(p.master, name, sizeof name) != 0) Fail("ptsname_r");
  p.slaveName = name;
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(p.master, TIOCSWINSZ, &ws);
  return p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool HaveFakeClock() { return access(kLibFaketime, R_OK) == 0; }

// --- TempDir -------------------------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/brelk-e2e-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  if (std::getenv("BRELK_KEEP_TEMP")) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

// --- Screen --------------------------------------------------------------------------------

std::uint8_t ScreenCell::PcAttribute() const {
  int f = fg < 0 ? 7 : kAnsiToPc[fg & 7];
  if (bold || (fg >= 8 && fg < 16)) f |= 8;
  int b = bg < 0 ? 0 : kAnsiToPc[bg & 7];
  if (reverse) {
    const int low = f & 7;
    f = (f & 8) | b;
    b = low;
  }
  return static_cast<std::uint8_t>(f | b << 4 | (blink ? 0x80 : 0));
}

Screen::Screen(int cols, int rows, bool cp437) : cols_(cols), rows_(rows), cp437_(cp437) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Screen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() { vterm_free(vt_); }

void Screen::OnOutput(const char* s, size_t len, void* user) {
  static_cast<Screen*>(user)->replies_.append(s, len);
}

void Screen::Feed(std::string_view bytes) {
  if (cp437_) {
    const std::string utf8 = cp437::ToUtf8(bytes, /*keepControls=*/true);
    vterm_input_write(vt_, utf8.data(), utf8.size());
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  vterm_screen_flush_damage(screen_);
}

ScreenCell Screen::At(int col, int row) const {
  ScreenCell out;
  VTermScreenCell cell;
  const VTermPos pos{row - 1, col - 1};
  if (row < 1 || row > rows_ || col < 1 || col > cols_ || !vterm_screen_get_cell(screen_, pos, &cell)) {
    out.text = " ";
    return out;
  }
  if (cell.chars[0] == 0) {
    out.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) cp437::AppendUtf8(out.text, cell.chars[i]);
  }
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  out.bold = cell.attrs.bold;
  out.blink = cell.attrs.blink;
  out.reverse = cell.attrs.reverse;
  return out;
}

std::string Screen::Row(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += At(col, row).text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Screen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

bool Screen::Contains(std::string_view text) const { return Text().find(text) != std::string::npos; }

int Screen::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int Screen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

void Screen::Key(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }

void Screen::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
}

void Screen::Char(std::uint32_t c, VTermModifier mod) { vterm_keyboard_unichar(vt_, c, mod); }

std::string Screen::TakeReplies() {
  std::string r;
  r.swap(replies_);
  return r;
}

// --- Door ----------------------------------------------------------------------------------

Door::Door(const TempDir& dir, DoorOptions options)
    : options_(std::move(options)),
      caller_(80, 25, !options_.callerUtf8),
      console_(options_.consoleCols, options_.consoleRows, false) {
  if (options_.console && options_.caller == CallerLine::kPty)
    throw std::invalid_argument("the caller's pty already is stdin and stdout");
  std::string binary = options_.binary;
  if (binary.empty()) {
    const char* env = std::getenv("BRELK_BINARY");
    if (!env || !*env) throw std::runtime_error("BRELK_BINARY is not set");
    binary = env;
  }

  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> argStore{binary};
  argStore.insert(argStore.end(), options_.args.begin(), options_.args.end());
  std::map<std::string, std::string> envMap;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) envMap[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  envMap.erase("LINES");
  envMap.erase("COLUMNS");
  if (options_.console) {
    envMap["TERM"] = "xterm-256color";
    envMap["LC_ALL"] = "C.UTF-8";
  }
  if (options_.fakeClock) {
    if (!HaveFakeClock()) throw std::runtime_error(std::string(kLibFaketime) + " is missing: install faketime");
    envMap["LD_PRELOAD"] = kLibFaketime;
    // "@" starts a clock that runs (faster by "xN"); the bare date and time is a clock that stands.
    envMap["FAKETIME"] = *options_.fakeClock == 0
                             ? std::string(kFakeClockStart)
                             : "@" + std::string(kFakeClockStart) + " x" + std::to_string(*options_.fakeClock);
    // libfaketime otherwise keeps its reading of the setting for 10 seconds at a time.
    envMap["FAKETIME_NO_CACHE"] = "1";
    // Under AddressSanitizer the preloaded library comes before the sanitizer's runtime, which
    // the runtime refuses unless told that this order is meant.
    std::string& asan = envMap["ASAN_OPTIONS"];
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  }
  for (const auto& [k, v] : options_.env) envMap[k] = v;
  std::vector<std::string> envStore;
  for (const auto& [k, v] : envMap) envStore.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string stdinName, consoleName;
  int childSocket = -1;
  if (options_.caller == CallerLine::kPty) {
    Pty p = OpenPty(80, 25);
    callerFd_ = p.master;
    stdinName = p.slaveName;
    callerSlaveFd_ = open(p.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else if (options_.caller == CallerLine::kSocket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) Fail("socketpair");
    callerFd_ = sv[0];
    childSocket = sv[1];
  }
  if (options_.console) {
    Pty p = OpenPty(options_.consoleCols, options_.consoleRows);
    consoleFd_ = p.master;
    stdinName = p.slaveName;
    consoleSlaveFd_ = open(p.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  char stderrName[] = "/tmp/brelk-e2e-stderr-XXXXXX";
  int errFd = mkostemp(stderrName, O_CLOEXEC);
  if (errFd < 0) Fail("mkostemp");
  stderrPath_ = stderrName;
  if (options_.stderrTo == ErrorOutput::kPipe) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) Fail("pipe2");
    close(errFd);
    stderrPipe_ = p[0];
    errFd = p[1];
  }
  const std::string workDir = dir.path();
  const bool stderrOnConsole = options_.stderrOnConsole && options_.console;
  const bool onCallerPty = options_.caller == CallerLine::kPty && !options_.console;

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    setsid();
    int io = -1;
    if (!stdinName.empty()) {
      io = open(stdinName.c_str(), O_RDWR);  // the session's controlling terminal
      if (io >= 0) ioctl(io, TIOCSCTTY, 0);
    } else {
      io = open("/dev/null", O_RDWR);
    }
    if (io < 0) _exit(126);
    dup2(io, 0);
    dup2(io, 1);
    if (onCallerPty && options_.stderrTo == ErrorOutput::kCallerDevTty) {
      const int tty = open("/dev/tty", O_RDWR);  // the caller's pty, by the other name
      if (tty < 0) _exit(126);
      dup2(tty, 2);
      close(tty);
    } else {
      dup2(stderrOnConsole || (onCallerPty && options_.stderrTo == ErrorOutput::kCallerPty) ? io : errFd, 2);
    }
    if (childSocket >= 0) {
      if (childSocket == kCallerDescriptor)
        fcntl(childSocket, F_SETFD, 0);
      else
        dup2(childSocket, kCallerDescriptor);
    }
    signal(SIGPIPE, SIG_DFL);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(errFd);
  if (childSocket >= 0) close(childSocket);
}

Door::~Door() {
  if (pid_ > 0 && !exitCode_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int fd : {callerFd_, callerSlaveFd_, consoleFd_, consoleSlaveFd_, stderrPipe_})
    if (fd >= 0) close(fd);
  if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

void Door::SendTo(int fd, std::string_view bytes) {
  if (fd < 0) throw std::logic_error("no such line to send on");
  while (!bytes.empty()) {
    const ssize_t n = options_.caller == CallerLine::kSocket && fd == callerFd_
                          ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                          : write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(10);  // the door is not reading yet; keep draining its output meanwhile
        continue;
      }
      return;  // the door has gone; the test sees it in its next wait
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Door::SendCaller(std::string_view bytes) { SendTo(callerFd_, bytes); }

void Door::SendConsole(std::string_view bytes) { SendTo(consoleFd_, bytes); }

void Door::SendConsoleKey(VTermKey key, VTermModifier mod) {
  console_.Key(key, mod);
  SendConsole(console_.TakeReplies());
}

void Door::SendConsoleChar(std::uint32_t c, VTermModifier mod) {
  console_.Char(c, mod);
  SendConsole(console_.TakeReplies());
}

void Door::ResizeConsole(int cols, int rows) {
  if (consoleFd_ < 0) throw std::logic_error("no console");
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(consoleFd_, TIOCSWINSZ, &ws);
  console_.Resize(cols, rows);
}

void Door::HangUpCaller() {
  if (callerFd_ >= 0) close(callerFd_);
  callerFd_ = -1;
}

void Door::Pump(int timeoutMs) {
  struct Line {
    int* fd;
    bool* ended;
    Screen* screen;
    std::string* bytes;
  };
  Line lines[2] = {{&callerFd_, &callerEnded_, &caller_, &callerBytes_},
                   {&consoleFd_, &consoleEnded_, &console_, &consoleBytes_}};
  pollfd fds[2];
  int n = 0;
  Line* which[2];
  for (Line& l : lines) {
    if (*l.fd < 0 || *l.ended) continue;
    fds[n] = pollfd{*l.fd, POLLIN, 0};
    which[n++] = &l;
  }
  if (n == 0) {
    poll(nullptr, 0, timeoutMs);
    return;
  }
  if (poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return;
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got <= 0) {
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Nothing more will come on this line: a socket at its end is closed; a pty master that
      // reads EIO (no slave open) stays open so its slave's settings can still be read.
      if (which[i]->fd == &callerFd_ && options_.caller == CallerLine::kSocket) {
        close(callerFd_);
        callerFd_ = -1;
      } else {
        *which[i]->ended = true;
      }
      continue;
    }
    const std::string_view data(buf, static_cast<std::size_t>(got));
    which[i]->bytes->append(data);
    which[i]->screen->Feed(data);
    if (options_.answerQueries) {
      const std::string replies = which[i]->screen->TakeReplies();
      if (!replies.empty()) SendTo(*which[i]->fd, replies);
    } else {
      which[i]->screen->TakeReplies();
    }
  }
}

void Door::Reap(bool wait) {
  if (pid_ <= 0 || exitCode_) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  if (WIFEXITED(status))
    exitCode_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exitCode_ = 128 + WTERMSIG(status);
}

bool Door::Running() {
  Reap(false);
  return !exitCode_;
}

void Door::Drain() {
  // A socket's last bytes are queued at the harness's end by the time the door has ended; this
  // takes them (and whatever else is ready) until the lines stay quiet for a while. What a pty
  // carries can still be on its way after that: Finish() fences both ptys.
  for (int i = 0; i < 100; ++i) {
    const std::size_t before = callerBytes_.size() + consoleBytes_.size();
    Pump(30);
    if (callerBytes_.size() + consoleBytes_.size() == before) return;
  }
}

void Door::Finish() {
  if (finished_) return;
  finished_ = true;
  Drain();
  if (options_.caller == CallerLine::kPty) Fence(callerFd_, callerSlaveFd_, callerEnded_, callerBytes_);
  if (options_.console) Fence(consoleFd_, consoleSlaveFd_, consoleEnded_, consoleBytes_);
  ReadStderrPipe();
}

bool Door::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!Running()) {
      Finish();  // take everything the door wrote before it ended, then decide once more
      return done();
    }
    Pump(static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

void Door::ReadPending() { Pump(0); }

bool Door::WaitCaller(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return caller_.Contains(text); }, timeout);
}

bool Door::WaitConsole(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return console_.Contains(text); }, timeout);
}

bool Door::WaitCallerBytes(std::string_view bytes, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return callerBytes_.find(bytes) != std::string::npos; }, timeout);
}

std::optional<int> Door::WaitExit(std::chrono::milliseconds timeout) {
  if (WaitFor([&] { return !Running(); }, timeout)) Finish();
  return exitCode_;
}

// A quiet spell does not prove a pty has passed on all it was given. Bytes written on the slave
// side after the door ended reach the master after everything the door wrote there, so once
// they are back, nothing the door sent can still be on its way.
void Door::Fence(int masterFd, int slaveFd, const bool& ended, std::string& bytes) {
  if (masterFd < 0 || slaveFd < 0 || ended) return;
  // An OSC string libvterm ignores: it draws nothing on the screen.
  static constexpr std::string_view kFence = "\x1b]7007;brelk-e2e-fence\x07";
  const std::size_t from = bytes.size();
  SendTo(slaveFd, kFence);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (bytes.find(kFence, from) == std::string::npos && !ended && std::chrono::steady_clock::now() < deadline)
    Pump(20);
  const std::size_t at = bytes.find(kFence, from);
  if (at == std::string::npos) throw std::runtime_error("a pty did not pass the fence on");
  bytes.erase(at, kFence.size());
}

// The door has ended, so the pipe's end comes as soon as what it holds is read (the bound is
// for a process the door left behind holding it).
void Door::ReadStderrPipe() {
  if (stderrPipe_ < 0) return;
  char buf[4096];
  for (;;) {
    pollfd p{stderrPipe_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(stderrPipe_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stderrBytes_.append(buf, static_cast<std::size_t>(n));
  }
  close(stderrPipe_);
  stderrPipe_ = -1;
}

std::string Door::Stderr() const {
  return options_.stderrTo == ErrorOutput::kPipe ? stderrBytes_ : ReadFile(stderrPath_);
}

termios Door::CallerTermios() const {
  termios t{};
  if (callerSlaveFd_ < 0 || tcgetattr(callerSlaveFd_, &t) != 0) throw std::logic_error("no caller pty");
  return t;
}

termios Door::ConsoleTermios() const {
  termios t{};
  if (consoleSlaveFd_ < 0 || tcgetattr(consoleSlaveFd_, &t) != 0) throw std::logic_error("no console pty");
  return t;
}

}  // namespace brelk::e2e
