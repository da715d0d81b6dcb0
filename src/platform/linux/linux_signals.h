// The door's signal handling: SIGPIPE ignored (a closed caller shows as a write error),
// SIGHUP noted as a hang-up, SIGTERM and SIGINT noted as a request to end, SIGWINCH noted for
// the console, and the fatal signals put every saved line back before the default action.
// Handlers only set sig_atomic_t flags; the program polls them.
#pragma once

#include "platform/call_signals.h"

namespace brelk {

class LinuxSignals : public CallSignals {
 public:
  // Installs the handlers; the previous dispositions come back when destroyed. One at a time.
  LinuxSignals();
  ~LinuxSignals() override;
  LinuxSignals(const LinuxSignals&) = delete;
  LinuxSignals& operator=(const LinuxSignals&) = delete;

  bool TerminateRequested() override;
  bool HangupSignalled() override;
};

// True once after each change of the console's window size.
bool TakeWindowResized();

}  // namespace brelk
