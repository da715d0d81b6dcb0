// The one timed wait of the door: n clock ticks, given up early when a condition holds, with the
// processor given up between looks (on Linux a poll() of at most a tick). Written over any clock
// with Ticks() and any multitasker with ReleaseTimeSlice(), so it needs no platform header.
#pragma once

#include <cstdint>

#include "core/clock_time.h"

namespace brelk {

// Waits until ticks clock ticks have passed or done() answers true, asked before every release of
// the processor. Returns true when done() ended the wait.
template <class ClockT, class MultitaskerT, class Done>
bool WaitTicksUnless(ClockT& clock, MultitaskerT& multitasker, std::int32_t ticks, Done&& done) {
  std::int32_t last = clock.Ticks();
  for (std::int32_t seen = 0; seen < ticks;) {
    if (done()) return true;
    multitasker.ReleaseTimeSlice();
    const std::int32_t now = clock.Ticks();
    seen += TicksSince(last, now);
    last = now;
  }
  return false;
}

}  // namespace brelk
