// ncursesw presentation of the local screen and the console keyboard. Only the changed cells
// are handed to ncurses, which sends only what differs; input is read straight from the
// terminal and decoded here, never through getch, so every key sequence is ours to map.
#include "platform/linux/linux_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/colour.h"
#include "core/cp437.h"
#include "core/error_line.h"
#include "platform/linux/linux_signals.h"

#include <ncursesw/curses.h>  // last: its macros stay out of the headers above

namespace brelk {
namespace {

constexpr long long kRefreshIntervalMs = 50;
// How long a lone ESC waits for the rest of a key sequence before it counts as the Escape key.
constexpr long long kEscapeDelayMs = 100;

long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void AppendCapability(std::string& out, const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
}

// Line drawing and blocks where the terminal cannot show Unicode: the nearest ACS glyph, the
// single-line form standing in for the double one.
chtype AsciiGlyph(std::uint8_t b) {
  if (b >= 32 && b < 127) return b;
  switch (b) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return ACS_BLOCK;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x1A: case 0x10: return ACS_RARROW;
    case 0x1B: case 0x11: return ACS_LARROW;
    case 0: case 0xFF: return ' ';
    default: return '?';
  }
}

}  // namespace

bool BothTerminals(int inFd, int outFd) { return isatty(inFd) && isatty(outFd); }

void WriteToTerminal(std::string_view bytes, int fd) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

std::unique_ptr<LinuxConsole> LinuxConsole::Open(int inFd, int outFd, std::ostream* reports) {
  if (!BothTerminals(inFd, outFd)) return nullptr;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
  // Only the character type follows the user's locale: numbers and messages stay "C".
  setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::unique_ptr<LinuxConsole> console(new LinuxConsole(inFd, outFd, utf8));
  if (!console->Start(reports)) return nullptr;
  return console;
}

LinuxConsole::LinuxConsole(int inFd, int outFd, bool utf8)
    : inFd_(inFd), outFd_(outFd), utf8_(utf8), decoder_(utf8) {}

bool LinuxConsole::Start(std::ostream* reports) {
  // Keys still arrive without raw mode, but Ctrl-C may then end the door and typed keys echo,
  // so the sysop is told once.
  bool reported = false;
  auto report = [&](const char* what, int e) {
    if (!reports || reported) return;
    reported = true;
    WriteErrorLine(*reports, std::string("cannot put the console in raw mode: ") + what + ": " + std::strerror(e));
  };
  // ncurses sets the modes of the output terminal; a separate input terminal is made raw here.
  savedOut_ = SavedLine::Save(outFd_);
  if (ttyname(inFd_) && ttyname(outFd_) && std::strcmp(ttyname(inFd_), ttyname(outFd_)) != 0) {
    savedIn_ = SavedLine::Save(inFd_);
    termios t = savedIn_.Original();
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | ISTRIP | INLCR | IGNCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    if (tcsetattr(inFd_, TCSANOW, &t) != 0) report("tcsetattr on the input terminal", errno);
  }
  const int outCopy = dup(outFd_), inCopy = dup(inFd_);
  out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  if (!out_ || !in_) return false;
  screen_ = newterm(nullptr, out_, in_);
  if (!screen_) return false;
  set_term(screen_);
  errno = 0;
  // Ctrl-C, Ctrl-Z, Ctrl-S are keys; Enter reads as CR. Each call sets the terminal's mode.
  if (raw() == ERR || noecho() == ERR || nonl() == ERR) report("tcsetattr", errno != 0 ? errno : EIO);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  SetUpColours();
  std::string reset;
  AppendCapability(reset, "sgr0");
  AppendCapability(reset, "cnorm");
  AppendCapability(reset, "rmcup");
  savedOut_.SetResetBytes(reset);
  erase();
  return true;
}

LinuxConsole::~LinuxConsole() {
  if (screen_) {
    if (!suspended_) endwin();
    delscreen(screen_);
  }
  if (out_) std::fclose(out_);
  if (in_) std::fclose(in_);
  savedIn_.Restore();
  savedOut_.Restore();
}

void LinuxConsole::SetUpColours() {
  colours_ = 0;
  if (!has_colors() || start_color() != OK) return;
  colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? 16 : 8;
  if (colours_ == 16 || COLOR_PAIRS > 64) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < colours_; ++fg) init_pair(PairFor(fg, bg), static_cast<short>(fg), static_cast<short>(bg));
    return;
  }
  if (COLOR_PAIRS < 64) {
    colours_ = 0;
    return;
  }
  // 64 pairs with pair 0 fixed: make pair 0 grey on black and give its slot to black on black.
  pairZeroIsGrey_ = true;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 8; ++fg)
      if (PairFor(fg, bg) != 0) init_pair(PairFor(fg, bg), static_cast<short>(fg), static_cast<short>(bg));
}

short LinuxConsole::PairFor(int ansiFg, int ansiBg) const {
  if (!pairZeroIsGrey_) return static_cast<short>(1 + ansiBg * colours_ + ansiFg);
  const int index = ansiBg * 8 + ansiFg;
  return static_cast<short>(index == 7 ? 0 : index == 0 ? 7 : index);
}

void LinuxConsole::FollowWindowSize() {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
    erase();
  }
  shownValid_ = false;
}

void LinuxConsole::Present(const LocalScreen& screen, bool force) {
  last_ = &screen;
  if (suspended_) return;
  const bool resized = TakeWindowResized();
  if (resized) FollowWindowSize();
  const long long now = MonotonicMs();
  if (!force && !resized && now - lastDrawMs_ < kRefreshIntervalMs) return;
  if (shownValid_ && screen.Generation() == shownGeneration_) return;
  Draw(screen);
  lastDrawMs_ = now;
}

void LinuxConsole::Draw(const LocalScreen& screen) {
  // A console smaller than 80 x 25 shows the top-left part that fits.
  const int rows = std::min(LINES, LocalScreen::kRows);
  const int cols = std::min(COLS, LocalScreen::kCols);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell cell = screen.At(col, row);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * LocalScreen::kCols + col - 1)];
      if (shownValid_ && shown == cell) continue;
      shown = cell;
      const int fg = cell.attr & 7, bright = cell.attr & 8, bg = (cell.attr >> 4) & 7;
      attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
      short pair = 0;
      if (colours_ > 0) {
        int ansiFg = PcToAnsi(fg);
        if (bright && colours_ == 16)
          ansiFg += 8;
        else if (bright)
          attrs |= A_BOLD;
        pair = PairFor(ansiFg, PcToAnsi(bg));
      } else {
        if (bright) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
      }
      if (utf8_) {
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::ToUnicode(cell.ch)), L'\0'};
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvadd_wch(row - 1, col - 1, &cc);
      } else {
        mvaddch(row - 1, col - 1, AsciiGlyph(cell.ch) | attrs | COLOR_PAIR(pair));
      }
    }
  }
  shownValid_ = true;
  shownGeneration_ = screen.Generation();
  const int curCol = screen.CursorCol(), curRow = screen.CursorRow();
  if (screen.CursorVisible() && curRow <= rows && curCol <= cols) {
    curs_set(1);
    move(curRow - 1, curCol - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void LinuxConsole::Suspend() {
  if (suspended_) return;
  endwin();
  suspended_ = true;
  // The terminal as the shell gets it: cleared, with the cursor where the local screen has it
  // (row 5 for the sysop's shell). Without this the shell's prompt comes up under whatever the
  // terminal showed before the door started.
  std::string handOver;
  AppendCapability(handOver, "clear");
  if (last_) {
    char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup != nullptr && cup != reinterpret_cast<char*>(-1))
      handOver += tiparm(cup, last_->CursorRow() - 1, last_->CursorCol() - 1);
  }
  WriteToTerminal(handOver, outFd_);
}

void LinuxConsole::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  refresh();  // back in the program's mode
  clearok(curscr, TRUE);
  FollowWindowSize();  // the shell may have left another size behind
  if (last_) Draw(*last_);
}

void LinuxConsole::Beep() {
  if (!suspended_) beep();
}

void LinuxConsole::ReadInput() {
  if (suspended_ || inputGone_) return;
  char buf[256];
  for (;;) {
    pollfd p{inFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    const ssize_t n = read(inFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      inputGone_ = true;  // the terminal has gone (EIO, end of file): no more keys
      return;
    }
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    lastInputMs_ = MonotonicMs();
  }
}

bool LinuxConsole::Peek() {
  if (pending_) return true;
  ReadInput();
  pending_ = decoder_.Next(false);
  if (!pending_ && decoder_.Incomplete() && MonotonicMs() - lastInputMs_ >= kEscapeDelayMs)
    pending_ = decoder_.Next(true);
  return pending_.has_value();
}

bool LinuxConsole::KeyWaiting() { return Peek(); }

std::optional<LocalKey> LinuxConsole::ReadKey() {
  Peek();
  std::optional<LocalKey> key = pending_;
  pending_.reset();
  return key;
}

bool LinuxConsole::AltHeld() { return Peek() && pending_->alt; }

}  // namespace brelk
