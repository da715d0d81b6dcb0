// The sysop chat's screen and loop. Every piece goes through TerminalGotoXY, TerminalWrite and
// ColourPrint, so the caller sees exactly what the local screen shows. The loop never spins:
// a pass that finds no input gives up the processor until the line or the keyboard has
// something (or a tick has passed, which keeps the clock on row 1 current to the second).
#include "supervision/sysop_chat.h"

#include <cstdio>
#include <optional>

#include "core/text.h"
#include "supervision/supervisor.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
constexpr int kCallerTop = 2, kCallerBottom = 12;
constexpr int kBarRow = 13;
constexpr int kSysopTop = 14, kSysopBottom = 23;
constexpr int kLineEnd = 80;  // a window line holds columns 1-79
constexpr int kTimesCol = 38, kClockCol = 73, kNameCol = 3, kHelpCol = 43;
constexpr std::string_view kHelp = "Ctrl-R = Refresh Screen    Esc = Exit";
constexpr int kDelete = 127;  // what most telnet and terminal programs send for Backspace
}  // namespace

std::string ChatTimeText(const TimeOfDay& t) {
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d%s", hour12 % 100, t.minute % 100, t.hour < 12 ? "am" : "pm");
  return text;
}

SysopChat::SysopChat(Supervisor& supervisor, Terminal& terminal, KeyReader& keys, std::string_view callerName,
                     std::string_view sysopName, bool callerLine)
    : supervisor_(supervisor),
      terminal_(terminal),
      keys_(keys),
      // The drop file's name, drawn for both sides: a control byte in it shows as "?".
      callerName_(ShownText(callerName)),
      sysopName_(sysopName),
      callerLine_(callerLine),
      caller_{kCallerTop, kCallerBottom, {}, kCallerTop, 1, {}},
      sysop_{kSysopTop, kSysopBottom, {}, kSysopTop, 1, {}} {
  const AnsiTable& ansi = terminal_.Ansi();
  caller_.colour = ansi.ansiFg[3];  // yellow (bold from the drawing)
  sysop_.colour = ansi.ansiFg[7];   // white
}

void SysopChat::Run() {
  began_ = ChatTimeText(terminal_.platform().clock.Now());
  DrawScreen();
  Platform& platform = terminal_.platform();
  for (;;) {
    supervisor_.IdleChecks();
    ShowClock();
    const int local = LocalCharacter();
    const int remote = CallerCharacter();
    if (local == key::kEsc || remote == key::kEsc) {
      supervisor_.ClearScreenWithHeader(true);
      return;
    }
    // The redraw empties both windows; a character the other side typed in the same pass is
    // still shown (Ctrl-R itself is no character of the window rule).
    if (local == key::kCtrlR || remote == key::kCtrlR) DrawScreen();
    if (local >= 0) Character(sysop_, local);
    if (remote >= 0) Character(caller_, remote);
    if (local < 0 && remote < 0) {
      // Both sides quiet: what was typed reaches the caller, then the door sleeps in poll() on
      // the line and the keyboard for at most a tick.
      terminal_.Flush();
      platform.multitasker.ReleaseTimeSlice();
    }
  }
}

void SysopChat::DrawScreen() {
  supervisor_.ClearScreenWithHeader(false);
  const std::string bar(static_cast<std::size_t>(LocalScreen::kCols), ' ');
  shown_ = ChatTimeText(terminal_.platform().clock.Now());

  ColourPrintAt(terminal_, bar, Pos{1, 1}, PcColour::kBrightWhite, PcColour::kCyan);
  ColourPrintAt(terminal_, "\xDD`" + callerName_ + "`\xDE", Pos{kNameCol, 1}, PcColour::kLightBlue, PcColour::kBlack);
  ColourPrintAt(terminal_, "Chat Began: ^" + began_ + "^  Current Time: ^" + shown_ + "^", Pos{kTimesCol, 1},
                PcColour::kBrightWhite, PcColour::kCyan);
  ColourPrintAt(terminal_, bar, Pos{1, kBarRow}, PcColour::kBrightWhite, PcColour::kCyan);
  ColourPrintAt(terminal_, "\xDD`" + sysopName_ + "`\xDE", Pos{kNameCol, kBarRow}, PcColour::kLightCyan,
                PcColour::kBlack);
  ColourPrintAt(terminal_, kHelp, Pos{kHelpCol, kBarRow}, PcColour::kYellow, PcColour::kCyan);

  for (Window* w : {&caller_, &sysop_}) {
    w->row = w->top;
    w->col = 1;
    w->word.clear();
  }
  terminal_.TerminalGotoXY(Pos{1, kSysopTop});
  RestoreSysopColours();
}

void SysopChat::RestoreSysopColours() {
  const AnsiTable& ansi = terminal_.Ansi();
  terminal_.TerminalWrite(ansi.ansiReset + ansi.ansiBold + ansi.ansiFg[5] + ansi.ansiBg[0] + ansi.ansiClearEol);
}

void SysopChat::ShowClock() {
  const std::string now = ChatTimeText(terminal_.platform().clock.Now());
  if (now == shown_) return;
  ColourPrintAt(terminal_, now + " ", Pos{kClockCol, 1}, PcColour::kLightRed, PcColour::kCyan);
  shown_ = now;
  terminal_.TerminalGotoXY(Pos{sysop_.col, sysop_.row});
  RestoreSysopColours();
}

int SysopChat::LocalCharacter() {
  // Any sysop keyboard: the door's own console or an attached one types in the lower window.
  KeyboardList& keyboards = terminal_.platform().keyboards;
  // An Alt key that came in after this pass's idle checks looked goes to them now, as in the
  // key reader: a sysop's Alt-H during a chat must not be lost to that moment.
  if (keyboards.KeyWaiting() && keyboards.AltHeld()) supervisor_.IdleChecks();
  const std::optional<InputKey> k = keyboards.ReadSourcedKey();
  // An extended key (ascii 0) is no character; an Alt key still here (none without a
  // supervisor's checks) is dropped.
  if (!k || k->alt || k->ascii == 0) return -1;
  return k->ascii;
}

int SysopChat::CallerCharacter() {
  if (!callerLine_) return -1;
  // Keys that are no character are passed over in the same pass: a held arrow key's repeats
  // would otherwise cost a pass and a tick each, and the caller's typing would fall behind.
  for (;;) {
    const std::optional<int> k = keys_.PollCallerKey();
    if (!k) return -1;
    if (*k >= 0) return *k;
  }
}

void SysopChat::Character(Window& w, int c) {
  if (c == kDelete) c = key::kBackspace;
  if (c >= 32) {
    if (c == ' ') w.word.clear();
    else w.word += static_cast<char>(c);
    terminal_.TerminalGotoXY(Pos{w.col, w.row});
    std::string out(w.colour);
    out += static_cast<char>(c);
    terminal_.TerminalWrite(out);
    if (++w.col == kLineEnd) NewLine(w);
  } else if (c == key::kBackspace) {
    if (w.col > 1) {
      terminal_.TerminalGotoXY(Pos{w.col, w.row});
      terminal_.TerminalRubOut(1);
      --w.col;
      if (!w.word.empty()) w.word.pop_back();
    }
  } else if (c == key::kEnter) {
    w.word.clear();
    NewLine(w);
  }
}

void SysopChat::NewLine(Window& w) {
  const int length = static_cast<int>(w.word.size());
  if (length >= kLineEnd - 1) {
    // A word that fills a whole line cannot move: it is cut at the line end and goes on at the
    // start of the next line as a new word.
    w.word.clear();
  } else if (length > 0) {
    terminal_.TerminalGotoXY(Pos{w.col - length, w.row});
    terminal_.TerminalWrite(std::string(static_cast<std::size_t>(length), ' '));
  }
  if (w.row < w.bottom - 1) {
    ++w.row;
    ClearRow(w.row);
    ClearRow(w.row + 1);
  } else if (w.row == w.bottom - 1) {
    w.row = w.bottom;
    ClearRow(w.row);
  } else {
    w.row = w.top;
    ClearRow(w.top);
    ClearRow(w.top + 1);
  }
  w.col = 1;
  if (!w.word.empty()) {
    terminal_.TerminalGotoXY(Pos{1, w.row});
    terminal_.TerminalWrite(std::string(w.colour) + w.word);
    w.col += static_cast<int>(w.word.size());
  }
}

void SysopChat::ClearRow(int row) {
  terminal_.TerminalGotoXY(Pos{1, row});
  terminal_.TerminalWrite(terminal_.Ansi().ansiClearEol);
}

}  // namespace brelk
