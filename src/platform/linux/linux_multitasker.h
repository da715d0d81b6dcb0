// The environment on Linux: none of the DOS multitaskers (code 0, shown as "Linux"), and giving
// up the processor by blocking in poll() on the console and the caller's link for at most one
// clock tick, so a door waiting at a prompt uses no measurable processor time.
#pragma once

#include "platform/caller_link.h"
#include "platform/multitasker.h"

namespace brelk {

class AttachedConsole;
class LinuxConsole;

class LinuxMultitasker : public Multitasker {
 public:
  // console may be null (no console: only the link is watched).
  LinuxMultitasker(CallerLink& link, const LinuxConsole* console) : link_(link), console_(console) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override;
  // The attached console's socket, watched too when the call has one (may be null).
  void SetAttachedConsole(const AttachedConsole* attached) { attached_ = attached; }

 private:
  CallerLink& link_;
  const LinuxConsole* console_;
  const AttachedConsole* attached_ = nullptr;
};

}  // namespace brelk
