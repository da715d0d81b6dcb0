// Ticks since local midnight: (seconds since midnight) * 1193180 / 65536, wrapping at 1573040.
#include "platform/linux/linux_clock.h"

#include <time.h>

namespace brelk {

namespace {
struct LocalNow {
  struct tm tm;
  long nanoseconds;
};

LocalNow ReadNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalNow now{};
  localtime_r(&ts.tv_sec, &now.tm);
  now.nanoseconds = ts.tv_nsec;
  return now;
}
}  // namespace

std::int32_t LinuxClock::Ticks() {
  const LocalNow now = ReadNow();
  const std::int64_t secs = now.tm.tm_hour * 3600 + now.tm.tm_min * 60 + now.tm.tm_sec;
  // Work in microseconds so a tick (about 55 ms) is counted exactly.
  const std::int64_t micros = secs * 1000000 + now.nanoseconds / 1000;
  const std::int64_t ticks = micros * 1193180 / (65536LL * 1000000);
  return static_cast<std::int32_t>(ticks % kTicksPerDay);
}

CalendarDate LinuxClock::Today() {
  const LocalNow now = ReadNow();
  return CalendarDate{now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday};
}

TimeOfDay LinuxClock::Now() {
  const LocalNow now = ReadNow();
  return TimeOfDay{now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec};
}

void LinuxClock::PauseTicks(std::int32_t n) {
  std::int32_t last = Ticks();
  std::int32_t seen = 0;
  while (seen < n) {
    struct timespec nap{0, 5 * 1000 * 1000};
    nanosleep(&nap, nullptr);
    const std::int32_t now = Ticks();
    if (now != last) {
      // Midnight wraps the count; a step back of less than a day is still forward time.
      seen += TicksSince(last, now);
      last = now;
    }
  }
}

}  // namespace brelk
