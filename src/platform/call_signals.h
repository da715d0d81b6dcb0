// What the operating system has told the door from outside while a call runs: a request to end
// (SIGTERM, as a BBS ends a door) and a hang-up of the controlling line (SIGHUP). The supervisor
// polls these; nothing acts inside a signal handler.
#pragma once

namespace brelk {

class CallSignals {
 public:
  virtual ~CallSignals() = default;
  // The door was asked to end: leave through ExitToBbs as soon as this is seen.
  virtual bool TerminateRequested() = 0;
  // The line hung up; counts as carrier lost.
  virtual bool HangupSignalled() = 0;
};

}  // namespace brelk
