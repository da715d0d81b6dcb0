// The sysop's keys: F1 boot, F2 hang up, F3/F4 a minute more or less, F6 chat (handed over by the
// key reader only for keys of a sysop keyboard), and the Alt keys read in the idle checks from
// every sysop keyboard. Nothing the caller sends reaches this file.
#include <string>

#include "platform/local_keyboard.h"
#include "supervision/supervisor.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
constexpr int kMessageRow = 13;
constexpr std::int32_t kAltTimeStep = 60;  // clock seconds per Alt-minus / Alt-equals
}  // namespace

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
      if (chat_) chat_();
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
  while (const std::optional<InputKey> k = terminal_.platform().keyboards.ReadAltKey()) AltKey(k->scan);
}

void Supervisor::AltKey(std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::kAltR:
    case scan::kAltX:
      Leave(false);
    case scan::kAltH:
      Leave(true);
    case scan::kAltJ:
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

void Supervisor::RunShell() {
  if (shell_) {
    shell_();
    return;
  }
  Platform& platform = terminal_.platform();
  terminal_.Flush();
  platform.presenters.Suspend();
  platform.shell.RunShell();
  platform.presenters.Resume();
  TimeCheck();  // a shell that outlasted the caller's time ends the call here
}

}  // namespace brelk
