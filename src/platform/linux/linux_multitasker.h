// The environment on Linux: none of the DOS multitaskers (code 0, shown as "Linux"), and giving
// up the processor by blocking in poll() on the console and the caller's link for at most one
// clock tick, so a door waiting at a prompt uses no measurable processor time.
#pragma once

#include "platform/caller_link.h"
#include "platform/multitasker.h"

namespace brelk {

class LinuxConsole;

class LinuxMultitasker : public Multitasker {
 public:
  // console may be null (no console: only the link is watched).
  LinuxMultitasker(CallerLink& link, const LinuxConsole* console) : link_(link), console_(console) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override;

 private:
  CallerLink& link_;
  const LinuxConsole* console_;
};

}  // namespace brelk
