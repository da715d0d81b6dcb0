// The call's time keeper: the time granted, counted on clock seconds (BIOS ticks / 18) from the
// start of the call, with the midnight rule (a negative elapsed time means the tick count wrapped,
// so a day of clock seconds is added) and the once-per-call low-time warning flag.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace brelk {

class TimeKeeper {
 public:
  explicit TimeKeeper(Clock& clock) : clock_(clock) {}

  // limit = minutes x 60, start = clock now - 1, warned off.
  void StartClock(std::int32_t minutesGranted);
  // remaining / 60 (truncated towards zero) + 1, limited to the 16-bit range.
  std::int16_t MinutesLeft();
  // From now on remaining = 60 x m - 1, so MinutesLeft() reads m; warned is unchanged.
  void SetMinutesLeft(int m);
  // Moves remaining by delta clock seconds (Alt-minus -60, Alt-equals +60).
  void AddSeconds(std::int32_t delta);

  std::int32_t Elapsed();
  std::int32_t Remaining();

  bool Warned() const { return warned_; }
  void SetWarned(bool warned) { warned_ = warned; }

 private:
  Clock& clock_;
  std::int32_t limit_ = 0;
  std::int32_t start_ = 0;
  bool warned_ = false;
};

}  // namespace brelk
