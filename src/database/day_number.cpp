// Calendar arithmetic for day numbers, by the days-from-civil method (an era of 400 years holds
// exactly 146097 days), in 64-bit so every int32 day number converts without overflow.
#include "database/day_number.h"

#include <cstdio>

namespace brelk {

namespace {

// Days since 1 March of year 0, where the leap day falls at the end of each counted year.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

constexpr std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

std::int32_t DayNumberFromDate(const CalendarDate& date) {
  return static_cast<std::int32_t>(DaysFromCivil(date.year, date.month, date.day) - kEpoch);
}

CalendarDate DateFromDayNumber(std::int32_t day) {
  const std::int64_t z = static_cast<std::int64_t>(day) + kEpoch;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return CalendarDate{static_cast<int>(y), m, d};
}

std::string FormatDayNumber(std::int32_t day) {
  const CalendarDate date = DateFromDayNumber(day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

std::int32_t TodayDayNumber(Clock& clock) { return DayNumberFromDate(clock.Today()); }

}  // namespace brelk
