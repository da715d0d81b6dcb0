// Day numbers of the BBS list: an int32 count of days in which day 0 is 30 December 1899 (so
// 1 January 1900 is day 2), shown as mm/dd/yyyy. Proleptic Gregorian calendar throughout.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace brelk {

std::int32_t DayNumberFromDate(const CalendarDate& date);
CalendarDate DateFromDayNumber(std::int32_t day);
// "mm/dd/yyyy": month and day with two digits, the year with at least four.
std::string FormatDayNumber(std::int32_t day);
// Today's day number from the clock's local date.
std::int32_t TodayDayNumber(Clock& clock);

}  // namespace brelk
