// The tick clock: the fake clock's midnight wrap and calendar, and a sanity check of the Linux
// clock against the C library's local time (no wall-clock waits).
#include <gtest/gtest.h>
#include <time.h>

#include <ctime>

#include "platform/clock.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_clock.h"

namespace brelk {
namespace {

TEST(ClockConstants, BiosTickRate) {
  EXPECT_EQ(kTicksPerDay, 1573040);
  EXPECT_EQ(kClockSecondsPerDay, 87391);
  EXPECT_EQ(TicksForSeconds(0), 0);
  EXPECT_EQ(TicksForSeconds(1), 18);
  EXPECT_EQ(TicksForSeconds(10), 182);
  EXPECT_EQ(TicksForSeconds(3600), 65543);
}

TEST(FakeClock, AdvancePastMidnightWrapsTheTicksAndMovesTheDate) {
  struct Row {
    CalendarDate from, to;
  };
  for (const Row& r : {Row{{1996, 6, 15}, {1996, 6, 16}}, Row{{1999, 12, 31}, {2000, 1, 1}},
                       Row{{2000, 2, 28}, {2000, 2, 29}}, Row{{1900, 2, 28}, {1900, 3, 1}},
                       Row{{2023, 2, 28}, {2023, 3, 1}}, Row{{2024, 4, 30}, {2024, 5, 1}}}) {
    FakeClock clock;
    clock.SetDate(r.from);
    clock.SetTicks(kTicksPerDay - 5);
    clock.Advance(7);
    EXPECT_EQ(clock.Ticks(), 2);
    const CalendarDate d = clock.Today();
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, r.to.year * 10000 + r.to.month * 100 + r.to.day)
        << r.from.year << "-" << r.from.month << "-" << r.from.day;
  }
}

TEST(FakeClock, LongAdvanceCrossesSeveralMidnights) {
  FakeClock clock;
  clock.SetDate({2001, 1, 30});
  clock.SetTicks(100);
  clock.Advance(3 * kTicksPerDay + 50);
  EXPECT_EQ(clock.Ticks(), 150);
  EXPECT_EQ(clock.Today().month, 2);
  EXPECT_EQ(clock.Today().day, 2);
}

TEST(FakeClock, TimeOfDayAndPause) {
  FakeClock clock;
  clock.SetTicks(kTicksPerDay - 1);
  TimeOfDay t = clock.Now();
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 86399);  // the BIOS day ends at 23:59:59
  clock.SetTicks(TicksForSeconds(3600) + 1);
  t = clock.Now();
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 3600);
  clock.SetTimeOfDay(12, 0, 0);
  EXPECT_NEAR(clock.Ticks(), 12 * 3600 * 1193180.0 / 65536, 1.0);
  const std::int32_t before = clock.Ticks();
  clock.PauseTicks(18);
  EXPECT_EQ(clock.Ticks(), before + 18);
}

TEST(FakeMultitasker, EachReleaseIsOneTick) {
  FakeClock clock;
  FakeMultitasker m(clock);
  clock.SetTicks(kTicksPerDay - 1);
  m.ReleaseTimeSlice();
  m.ReleaseTimeSlice();
  EXPECT_EQ(clock.Ticks(), 1);
  EXPECT_EQ(m.releases, 2);
}

// Seconds since local midnight, as the C library sees them now.
struct LibcNow {
  int seconds;
  CalendarDate date;
};
// The same clock the door reads: time() comes from the kernel's coarse clock, which can lag
// CLOCK_REALTIME by a few milliseconds and so fall a second behind at a boundary.
LibcNow ReadLibcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return {tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}};
}

TEST(LinuxClock, TicksAgreeWithTheLocalTimeOfDay) {
  LinuxClock clock;
  // Retried when a second boundary falls between the readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const LibcNow before = ReadLibcNow();
    const std::int32_t ticks = clock.Ticks();
    const TimeOfDay t = clock.Now();
    const LibcNow after = ReadLibcNow();
    if (before.seconds != after.seconds) continue;
    ASSERT_GE(ticks, 0);
    ASSERT_LT(ticks, kTicksPerDay);
    const std::int64_t s = before.seconds;
    EXPECT_GE(ticks, s * 1193180 / 65536);
    EXPECT_LE(ticks, (s + 1) * 1193180 / 65536);
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, before.seconds);
    const CalendarDate d = clock.Today();
    EXPECT_EQ(d.year, before.date.year);
    EXPECT_EQ(d.month, before.date.month);
    EXPECT_EQ(d.day, before.date.day);
    return;
  }
  FAIL() << "the second changed on every attempt";
}

// The Linux clock with its tick count read through a counter: it stands at 100 for the first
// look and then moves one tick a look, so a pause that waits costs looks (and ends) instead of
// hanging the test.
class CountedLinuxClock : public LinuxClock {
 public:
  std::int32_t Ticks() override {
    ++looks;
    return 100 + (looks - 1);
  }
  int looks = 0;
};

TEST(LinuxClock, PauseOfNoTicksReturnsAtOnce) {
  // Every look after the first follows a nap, so one look is a pause that never slept.
  for (const std::int32_t n : {0, -1, -3}) {
    CountedLinuxClock clock;
    clock.PauseTicks(n);
    EXPECT_LE(clock.looks, 1) << "PauseTicks(" << n << ")";
  }
}

}  // namespace
}  // namespace brelk
