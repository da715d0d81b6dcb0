// Day numbers (day 0 = 30 December 1899) and their mm/dd/yyyy form, at the dates that test the
// calendar: the epoch, 1900 (no leap day), 2000 (a leap day), year ends, and the int32 limits.
#include "database/day_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace brelk {
namespace {

TEST(DayNumber, KnownDaysAndTheirText) {
  struct Case {
    std::int32_t day;
    CalendarDate date;
    const char* text;
  } cases[] = {
      {0, {1899, 12, 30}, "12/30/1899"},     {2, {1900, 1, 1}, "01/01/1900"},
      {60, {1900, 2, 28}, "02/28/1900"},     {61, {1900, 3, 1}, "03/01/1900"},  // 1900 has no 29 February
      {35065, {1996, 1, 1}, "01/01/1996"},   {35430, {1996, 12, 31}, "12/31/1996"},
      {35431, {1997, 1, 1}, "01/01/1997"},   {36585, {2000, 2, 29}, "02/29/2000"},
      {-1, {1899, 12, 29}, "12/29/1899"},    {2958465, {9999, 12, 31}, "12/31/9999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumberFromDate(c.date), c.day) << c.text;
    const CalendarDate back = DateFromDayNumber(c.day);
    EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, c.date.year * 10000 + c.date.month * 100 + c.date.day)
        << c.text;
    EXPECT_EQ(FormatDayNumber(c.day), c.text);
  }
}

TEST(DayNumber, ConsecutiveDaysAreConsecutiveDatesOverFourCenturies) {
  CalendarDate previous = DateFromDayNumber(-1);
  for (std::int32_t day = 0; day <= 146097; ++day) {
    const CalendarDate d = DateFromDayNumber(day);
    ASSERT_EQ(DayNumberFromDate(d), day);
    const bool nextInMonth = d.year == previous.year && d.month == previous.month && d.day == previous.day + 1;
    const bool nextMonth = d.day == 1 && ((d.year == previous.year && d.month == previous.month + 1) ||
                                          (d.year == previous.year + 1 && d.month == 1 && previous.month == 12));
    ASSERT_TRUE(nextInMonth || nextMonth) << FormatDayNumber(day);
    previous = d;
  }
}

TEST(DayNumber, Int32LimitsRoundTrip) {
  for (std::int32_t day : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
    EXPECT_EQ(DayNumberFromDate(DateFromDayNumber(day)), day);
}

}  // namespace
}  // namespace brelk
