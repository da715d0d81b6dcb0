// The PC clock as the platform reads it: BIOS ticks since local midnight, the date and the time of
// day (units and arithmetic in core/clock_time.h).
#pragma once

#include <cstdint>

#include "core/clock_time.h"

namespace brelk {

class Clock {
 public:
  virtual ~Clock() = default;
  // 0 .. kTicksPerDay - 1.
  virtual std::int32_t Ticks() = 0;
  virtual CalendarDate Today() = 0;
  virtual TimeOfDay Now() = 0;
  // Waits until the tick count has changed n times; nothing else is watched.
  virtual void PauseTicks(std::int32_t n) = 0;
};

// Clock seconds since midnight (ticks divided by 18).
inline std::int32_t ClockSeconds(Clock& clock) { return clock.Ticks() / 18; }

}  // namespace brelk
