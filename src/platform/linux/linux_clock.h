// The PC clock derived from the wall clock through the C library (clock_gettime, localtime_r),
// so that libfaketime can run the real door at a multiple of real speed.
#pragma once

#include "platform/clock.h"

namespace brelk {

class LinuxClock : public Clock {
 public:
  std::int32_t Ticks() override;
  CalendarDate Today() override;
  TimeOfDay Now() override;
  void PauseTicks(std::int32_t n) override;
};

}  // namespace brelk
