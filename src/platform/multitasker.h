// The operating environment: which one the door runs under, and giving up the processor while
// the door waits for input.
#pragma once

namespace brelk {

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // Environment code of the start-up table (0 = none of the DOS multitaskers).
  virtual int DetectEnvironment() = 0;
  // Gives up the processor until input may be waiting or about one clock tick has passed.
  virtual void ReleaseTimeSlice() = 0;
};

}  // namespace brelk
