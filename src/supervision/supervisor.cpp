// The checks that run under the terminal routines: the time check after every write and key
// poll, the idle checks (carrier, noted signals, sysop Alt keys) and the supervised idle wait.
// Every end of a call from here leaves through Leave(), which switches the checks off first so
// that the hang-up and exit output cannot run a check that would end the call a second time.
#include "supervision/supervisor.h"

#include "platform/clock.h"

namespace brelk {

namespace {
constexpr std::string_view kNewLine = "\r\n";
}  // namespace

Supervisor::Supervisor(Terminal& terminal, KeyReader& keys, Comm& comm, CallState& state)
    : terminal_(terminal), keys_(keys), comm_(comm), state_(state), keeper_(terminal.platform().clock) {}

void Supervisor::StartClock(std::int32_t minutesGranted) { keeper_.StartClock(minutesGranted); }

void Supervisor::Leave(bool hangUp) {
  leaving_ = true;
  if (hangUp) comm_.HangUp();
  comm_.ExitToBbs();
}

void Supervisor::TimeCheck() {
  if (leaving_) return;
  const AnsiTable& ansi = terminal_.Ansi();
  const std::int32_t remaining = keeper_.Remaining();
  if (remaining <= 0) {
    leaving_ = true;
    terminal_.RemoteBell();
    terminal_.TerminalWriteNoCheck(ansi.ansiFg[1] + "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n");
    // The console closes with the door, and nothing else waits on the way out: a socket or a
    // pseudo-terminal has no DTR for the hang-up to hold down. Without the pause the sysop never
    // sees why the call ended, in a chat or out of one.
    if (terminal_.platform().presenters.HasConsole()) terminal_.Pause(supervision::kTimeLimitPauseTicks);
    Leave(true);
  }
  if (remaining < supervision::kLowTimeThreshold && !keeper_.Warned()) {
    terminal_.RemoteBell();
    terminal_.TerminalWriteNoCheck(std::string(kNewLine) + ansi.ansiBold + ansi.ansiFg[1] +
                                   "**** Warning: Less than 2 minutes remaining this call.\r\n\r\n");
    keeper_.SetWarned(true);
  }
}

void Supervisor::IdleChecks() {
  if (leaving_) return;
  SignalCheck();
  CarrierCheck();
  AltKeyCheck();
}

// The signal handlers only note SIGTERM and SIGHUP; they are acted on here, between screens'
// file operations, so neither can leave a data file half-written.
void Supervisor::SignalCheck() {
  CallSignals& signals = terminal_.platform().signals;
  if (signals.HangupSignalled()) LineLost();  // the line hung up, also in a console call
  if (signals.TerminateRequested()) Leave(false);
}

void Supervisor::CarrierCheck() {
  if (!comm_.LocalCall() && comm_.CarrierLost()) LineLost();
}

void Supervisor::LineLost() {
  leaving_ = true;
  comm_.StatusRowMessage("No Carrier, Communication Lost.");
  // The pause lets the sysop read the message; with no console nobody can, and the line is
  // given back at once.
  if (terminal_.platform().presenters.HasConsole()) terminal_.Pause(supervision::kCarrierPauseTicks);
  Leave(false);  // the carrier is gone already: no hang-up
}

void Supervisor::IdleWait() {
  Clock& clock = terminal_.platform().clock;
  Multitasker& multitasker = terminal_.platform().multitasker;
  const AnsiTable& ansi = terminal_.Ansi();
  const std::int32_t waitStart = ClockSeconds(clock);
  bool warned = false;  // belongs to this wait only
  for (;;) {
    if (keys_.KeyAvailable()) return;
    // Output must reach the caller before the door sleeps. On Linux the release blocks in
    // poll() on every registered input source for at most a tick, whatever the node's setting says.
    terminal_.Flush();
    multitasker.ReleaseTimeSlice();
    IdleChecks();
    TimeCheck();

    const std::int32_t waited = ClockSecondsSince(waitStart, ClockSeconds(clock));
    if (waited > supervision::kInactivityWarning && !warned) {
      terminal_.RemoteBell();
      terminal_.TerminalWriteLine(ansi.ansiBold + ansi.ansiBg[0] + ansi.ansiFg[1] +
                                  "\a\a**** Warning - User inactivity timeout in 30 seconds.");
      warned = true;
    }
    if (waited > supervision::kInactivityLimit) {
      terminal_.TerminalWriteLine(ansi.ansiBold + ansi.ansiBg[0] + ansi.ansiFg[1] +
                                  "**** User inactivity timeout, Hanging Up..." + ansi.ansiReset);
      leaving_ = true;
      terminal_.Pause(supervision::kHangUpPauseTicks);
      Leave(true);
    }
  }
}

}  // namespace brelk
