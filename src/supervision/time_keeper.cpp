// The time keeper's arithmetic. Remaining time lives in the limit: every adjustment (F3, F4,
// Alt-minus, Alt-equals) moves the limit and leaves the start reading alone, so elapsed time can
// never turn negative through an adjustment and be mistaken for a pass of midnight.
#include "supervision/time_keeper.h"

#include <algorithm>
#include <limits>

namespace brelk {

namespace {
// Keeps sums of clock seconds inside the 32-bit fields however large the granted time.
std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min() / 2,
                                                           std::numeric_limits<std::int32_t>::max() / 2));
}
}  // namespace

void TimeKeeper::StartClock(std::int32_t minutesGranted) {
  limit_ = Saturate(static_cast<std::int64_t>(minutesGranted) * 60);
  start_ = ClockSeconds(clock_) - 1;
  warned_ = false;
}

std::int32_t TimeKeeper::Elapsed() {
  return ClockSecondsSince(start_, ClockSeconds(clock_));
}

std::int32_t TimeKeeper::Remaining() { return Saturate(static_cast<std::int64_t>(limit_) - Elapsed()); }

std::int16_t TimeKeeper::MinutesLeft() {
  const std::int32_t minutes = Remaining() / 60 + 1;
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

void TimeKeeper::SetMinutesLeft(int m) {
  limit_ = Saturate(static_cast<std::int64_t>(Elapsed()) + static_cast<std::int64_t>(m) * 60 - 1);
}

void TimeKeeper::AddSeconds(std::int32_t delta) { limit_ = Saturate(static_cast<std::int64_t>(limit_) + delta); }

}  // namespace brelk
