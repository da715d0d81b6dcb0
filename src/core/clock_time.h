// The PC clock's units as the door counts time: BIOS ticks since local midnight (1193180/65536 a
// second, wrapping at 1573040), clock seconds (ticks divided by 18), the date and the time of day.
// Only arithmetic lives here; reading the clock is the platform's Clock.
#pragma once

#include <cstdint>

namespace brelk {

inline constexpr std::int32_t kTicksPerDay = 1573040;
// Clock seconds are ticks divided by 18, so a day holds this many.
inline constexpr std::int32_t kClockSecondsPerDay = kTicksPerDay / 18;
// Ticks in n wall-clock seconds, rounded: 18.2 a second.
constexpr std::int32_t TicksForSeconds(std::int32_t seconds) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(seconds) * 1193180 + 32768) / 65536);
}

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Ticks, or clock seconds, from start to now, the count having passed midnight at most once: a
// negative difference has a day added.
constexpr std::int32_t TicksSince(std::int32_t start, std::int32_t now) {
  return now - start < 0 ? now - start + kTicksPerDay : now - start;
}
constexpr std::int32_t ClockSecondsSince(std::int32_t start, std::int32_t now) {
  return now - start < 0 ? now - start + kClockSecondsPerDay : now - start;
}

}  // namespace brelk
