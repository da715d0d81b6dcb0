// The environment on Linux: none of the DOS multitaskers (code 0, shown as "Linux"), and giving
// up the processor by blocking in poll() on every registered input source (the caller's link,
// the sysop keyboards, any listener) for at most one clock tick, so a door waiting at a prompt
// uses no measurable processor time.
#pragma once

#include <vector>

#include "platform/input_sources.h"
#include "platform/multitasker.h"

namespace brelk {

class LinuxMultitasker : public Multitasker {
 public:
  // The sources are read afresh at every release, so one added or removed mid-call counts at once.
  explicit LinuxMultitasker(const InputSources& sources) : sources_(sources) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override;

  // The descriptors the last release blocked on, and how many of them were readable when it
  // ended (0 after a full tick or a signal).
  const std::vector<int>& LastPolled() const { return lastPolled_; }
  int LastReady() const { return lastReady_; }

 private:
  const InputSources& sources_;
  std::vector<int> lastPolled_;
  int lastReady_ = 0;
};

}  // namespace brelk
