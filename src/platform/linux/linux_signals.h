// The door's signal handling: SIGPIPE ignored (a closed caller shows as a write error),
// SIGHUP noted as a hang-up, SIGTERM and SIGINT noted as a request to end, SIGWINCH noted for
// the console, and the fatal signals put every saved line back before the default action.
// Handlers only set sig_atomic_t flags; the program polls them.
#pragma once

#include <string>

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

// A file the fatal-signal handlers remove before the default action (one at a time; "" for
// none): the attached console's socket, which would otherwise be left behind for the next call.
void RemoveOnFatalSignal(const std::string& absolutePath);

// True once after each change of the console's window size.
bool TakeWindowResized();

}  // namespace brelk
