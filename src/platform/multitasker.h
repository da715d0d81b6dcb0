// The operating environment: which one the door runs under, and giving up the processor while
// the door waits for input.
#pragma once

namespace brelk {

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // Environment code: 0 for none of the DOS multitaskers, 1 to 5 for one of them.
  virtual int DetectEnvironment() = 0;
  // Gives up the processor until input may be waiting or about one clock tick has passed.
  virtual void ReleaseTimeSlice() = 0;
};

}  // namespace brelk
