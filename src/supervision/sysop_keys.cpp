// The sysop's keys: F1 boot, F2 hang up, F3/F4 a minute more or less, F6 chat (handed over by the
// key reader only for keys of a sysop keyboard), and the Alt keys read in the idle checks from
// every sysop keyboard. Nothing the caller sends reaches this file.
#include <string>

#include "platform/local_keyboard.h"
#include "supervision/supervisor.h"
#include "supervision/sysop_chat.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
constexpr int kMessageRow = 13;
constexpr std::int32_t kAltTimeStep = 60;  // clock seconds per Alt-minus / Alt-equals
constexpr int kShellCursorRow = 5;
constexpr std::string_view kNewLine = "\r\n";
// The shell would run inside the door, on no terminal the attached sysop can reach.
constexpr std::string_view kNoShellMessage = "Alt-J: no shell from an attached console";
}  // namespace

void Supervisor::SetSysopNames(std::string_view alias, std::string_view realName) {
  sysopName_ = FieldText(alias);
  if (sysopName_.empty()) sysopName_ = FieldText(realName);
}

int Supervisor::SysopFunctionKey(int code) {
  switch (code) {
    case key::kF1:
      ShowAndLeave(bootUserMessage_, false);
    case key::kF2:
      ShowAndLeave(hangUpMessage_, true);
    case key::kF3:
    case key::kF4:
      keeper_.SetMinutesLeft(keeper_.MinutesLeft() + (code == key::kF3 ? 1 : -1));
      ShowMinutesLeft();
      return code;
    case key::kF6:
      RunChat();
      return key::kCtrlR;  // the interrupted screen redraws itself
    default:
      return code;
  }
}

void Supervisor::ShowAndLeave(std::string_view message, bool hangUp) {
  ClearScreenWithHeader(true);
  // A message never edited holds zero bytes, which every reader of the settings takes as blanks.
  const std::string text = FieldText(message);
  if (!text.empty()) ColourPrintAt(terminal_, text, Pos{0, kMessageRow}, PcColour::kLightRed, PcColour::kBlack);
  leaving_ = true;
  terminal_.Pause(TicksForSeconds(1));
  Leave(hangUp);
}

void Supervisor::AltKeyCheck() {
  // Every Alt key waiting at the front of any sysop keyboard is taken now: the key reader drops
  // any that reach it.
  while (const std::optional<InputKey> k = terminal_.platform().keyboards.ReadAltKey()) AltKey(*k);
}

void Supervisor::AltKey(const InputKey& key) {
  switch (key.scan) {
    case scan::kAltR:
    case scan::kAltX:
      Leave(false);
    case scan::kAltH:
      Leave(true);
    case scan::kAltJ:
      if (key.source == KeySource::kAttachedConsole) {
        comm_.StatusRowMessage(kNoShellMessage);
        return;
      }
      RunShell();
      return;
    case scan::kAltMinus:
      keeper_.AddSeconds(-kAltTimeStep);
      return;
    case scan::kAltEquals:
      keeper_.AddSeconds(kAltTimeStep);
      if (keeper_.Remaining() > supervision::kLowTimeThreshold) keeper_.SetWarned(false);
      return;
    default:
      return;  // any other Alt key is read and dropped
  }
}

void Supervisor::RunChat() {
  if (chat_) {
    chat_();
    return;
  }
  SysopChat chat(*this, terminal_, keys_, state_.caller.userName, sysopName_, !comm_.LocalCall());
  chat.Run();
}

void Supervisor::RunShell() {
  if (shell_) {
    shell_();
    return;
  }
  Platform& platform = terminal_.platform();
  LocalScreen& screen = platform.screen;
  terminal_.TerminalWriteLine(kNewLine);
  // The local screen, status rows too, is cleared with one line end on it and the cursor at
  // row 5; the console shows it so before it is handed over, so the shell starts on a clear
  // terminal and not under what was there before the door.
  screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, Attribute(PcColour::kLightGrey, PcColour::kBlack));
  terminal_.Interpreter().MoveTo(Pos{1, 1});
  terminal_.LocalWrite(kNewLine);
  terminal_.Interpreter().MoveTo(Pos{1, kShellCursorRow});
  screen.SetCursor(1, kShellCursorRow);
  terminal_.Flush();
  platform.presenters.Suspend();
  platform.shell.RunShell();
  platform.presenters.Resume();
  TimeCheck();  // a shell that outlasted the caller's time ends the call here
  // The screen above stays blank until the sysop or the caller asks for a redraw (Ctrl-R), which
  // draws it whole; the bar is the sysop's alone and comes back at once, so the console is never
  // left empty. The caller is sent nothing for it.
  DrawStatusBar();
  terminal_.Interpreter().MoveTo(Pos{1, 1});
  screen.SetCursor(1, 1);
  terminal_.TerminalWriteLine(std::string(kNewLine) + std::string(kNewLine));
}

}  // namespace brelk
