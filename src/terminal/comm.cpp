// Communications start-up and the two ways out of a call. On Linux there is no FOSSIL driver,
// DESQview or display-adapter choice: the local screen is always the memory screen that the
// presenter shows, and the link answers the FOSSIL probe with "no driver".
#include "terminal/comm.h"

#include <algorithm>

#include "core/run_time_error.h"

namespace brelk {

namespace {
constexpr int kStatusRow = 25;
constexpr std::uint8_t kStatusAttribute = 27;  // light cyan on blue
constexpr std::int32_t kDtrLowTicks = 55;      // about 3 seconds
constexpr std::string_view kResetColours = "\x1b[0m";

void ClearLocalScreen(Platform& p) {
  p.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
  p.screen.SetCursor(1, 1);
}
}  // namespace

CommSettings CommSettingsFor(const CallerRecord& caller) {
  CommSettings settings;
  settings.port = caller.PortNumber();
  settings.emulation = caller.AnsiEmulation() ? Emulation::kAnsi : Emulation::kPlain;
  settings.minutes = caller.MinutesGranted();
  settings.handle = caller.handle;
  settings.handleError = caller.handleError;
  settings.handleProblem = caller.handleProblem;
  return settings;
}

void Comm::CommStartup(const CommSettings& settings) {
  Platform& p = terminal_.platform();
  ClearLocalScreen(p);
  terminal_.Interpreter().Reset();

  portNumber_ = settings.port;
  terminal_.SetEmulation(settings.emulation);
  linkMode_ = portNumber_ == 0 ? LinkMode::kNone : settings.linkMode;
  if (linkMode_ == LinkMode::kFossil) {
    ClearLocalScreen(p);
    if (!p.link.FossilDriverPresent(portNumber_)) linkMode_ = LinkMode::kDirect;
  }

  // A DOOR32.SYS that names no usable line is refused here, before anything is sent: a link
  // that cannot carry the call would leave the door waiting on nothing.
  if (linkMode_ != LinkMode::kNone && settings.handleError != 0)
    throw RunTimeError(settings.handleError, settings.handleProblem);
  // Zero data bits, parity, rate and flow control leave the line as the BBS set it up. A local
  // call opens port 0, which leaves the link closed whatever handle the drop file named.
  LinkOpenSettings open;
  if (linkMode_ != LinkMode::kNone) {
    open.port = portNumber_;
    open.irq = settings.irq;
    open.fossil = linkMode_ == LinkMode::kFossil;
    open.handle = settings.handle;
  }
  p.link.Open(open);
  if (linkMode_ == LinkMode::kFossil) ClearLocalScreen(p);
  if (linkMode_ != LinkMode::kNone) p.link.SetCarrierWatch(1);
  // From here on an error must close the link again.
  state_.commStarted = true;

  if (SupervisionHooks* hooks = terminal_.Hooks()) {
    hooks->StartClock(settings.minutes);
    hooks->IdleChecks();
  }
  terminal_.TerminalClear();
}

void Comm::HangUp() {
  StatusRowMessage(" Hanging Up...");
  if (LocalCall()) return;
  Platform& p = terminal_.platform();
  // What the caller was sent must leave before the line drops.
  terminal_.Flush();
  p.link.SetDtr(false);
  if (!p.link.HasDtr()) return;  // a socket is shut down at once; a pipe has nothing to drop
  p.clock.PauseTicks(kDtrLowTicks);
  p.link.SetDtr(true);
}

void Comm::ExitToBbs(int exitCode) {
  Platform& p = terminal_.platform();
  if (terminal_.Emulation() != Emulation::kPlain) {
    terminal_.RemoteWrite(kResetColours);
    terminal_.LocalWrite(kResetColours);
  }
  // Every way out of a call passes here, so this is where every presenter gets the screen the
  // call ended on, whatever the last message was ("No Carrier, Communication Lost.", the time
  // limit, " Hanging Up...", the error trap's screen): a presenter that was holding back a
  // redraw would otherwise end on an older one, and an attached console leaves its last screen
  // on the sysop's terminal. The screen goes before the caller's last bytes, which a slow line
  // may hold up until the link gives them up.
  //
  // The local screen is not tidied for the BBS (a clear in a local call, a blank status row in a
  // remote one), as a door on a PC does: no BBS takes this screen over, and all the tidying would
  // do is erase the reason the call ended from the last screen a watching sysop keeps.
  p.presenters.Present(p.screen, true);
  terminal_.Flush();
  p.link.Close();
  throw EndOfCall{exitCode};
}

void Comm::StatusRowMessage(std::string_view text) {
  terminal_.LocalPutText(Pos{1, kStatusRow}, std::string(LocalScreen::kCols, ' '), kStatusAttribute);
  // (80 - length) div 2 as a 1-based column: " Hanging Up..." (14 bytes) starts at column 33.
  // A text of 79 or more bytes would start at column 0 or before and lose its head; it starts
  // at column 1 instead and is cut at the right edge.
  const int col = std::max(1, (LocalScreen::kCols - static_cast<int>(text.size())) / 2);
  terminal_.LocalPutText(Pos{col, kStatusRow}, text, kStatusAttribute);
}

bool Comm::CarrierLost() { return !LocalCall() && terminal_.platform().link.CarrierLost(); }

}  // namespace brelk
