// Opening and closing the caller's connection: CommStartup before the first screen, and the two
// ways out of a call, HangUp (drop the line) and ExitToBbs (give the line back and end).
#pragma once

#include <string>
#include <string_view>

#include "core/call_state.h"
#include "terminal/terminal.h"

namespace brelk {

// How the port is driven: through a FOSSIL driver, directly, or not at all (a local call).
enum class LinkMode { kNone = -1, kFossil = 0, kDirect = 1 };

// The start-up settings handed over from the caller record and the node settings record. The
// node's runningNovell is not among them: the idle wait always gives up the processor in poll().
struct CommSettings {
  std::int32_t port = 0;                   // the caller's com port; 0 = a local call
  Emulation emulation = Emulation::kPlain;  // how the caller's output is sent and shown
  std::int32_t minutes = 0;                // granted for the call; starts the time keeper
  int irq = 0;
  LinkMode linkMode = LinkMode::kDirect;  // kFossil: try the FOSSIL driver first
  int handle = -1;           // DOOR32.SYS connection handle; -1 = none
  // Why the drop file names no usable line (error number and text); 0 when it names one.
  int handleError = 0;
  std::string handleProblem;
};

// The settings the caller record gives: port, emulation, minutes and the DOOR32.SYS handle. The
// node's irq and link mode are left at their defaults.
CommSettings CommSettingsFor(const CallerRecord& caller);

class Comm {
 public:
  Comm(Terminal& terminal, CallState& state) : terminal_(terminal), state_(state) {}

  void CommStartup(const CommSettings& settings);
  // " Hanging Up..." on the status row; in a remote call DTR low for 55 ticks.
  void HangUp();
  // Resets colours, shows every presenter the screen the call ended on, closes the link and ends
  // the call by throwing EndOfCall{exitCode}: 0 for every end but the error trap's, which tells
  // the BBS with 1.
  [[noreturn]] void ExitToBbs(int exitCode = 0);
  // Local screen only: row 25 cleared in attribute 27 and text centred on it.
  void StatusRowMessage(std::string_view text);
  bool CarrierLost();

  int PortNumber() const { return portNumber_; }
  bool LocalCall() const { return portNumber_ == 0; }

 private:
  Terminal& terminal_;
  CallState& state_;
  int portNumber_ = 0;
  LinkMode linkMode_ = LinkMode::kNone;
};

}  // namespace brelk
