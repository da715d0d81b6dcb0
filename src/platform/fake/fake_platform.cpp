// The fake clock, keyboard and link.
#include "platform/fake/fake_platform.h"

namespace brelk {

namespace {
// Days in a month of the proleptic Gregorian calendar.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}
}  // namespace

TimeOfDay FakeClock::Now() {
  const std::int64_t secs = static_cast<std::int64_t>(ticks_) * 65536 / 1193180;
  return TimeOfDay{static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

void FakeClock::Advance(std::int32_t ticks) {
  std::int64_t t = static_cast<std::int64_t>(ticks_) + ticks;
  while (t >= kTicksPerDay) {
    t -= kTicksPerDay;
    if (++date_.day > DaysIn(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) date_.month = 1, ++date_.year;
    }
  }
  ticks_ = static_cast<std::int32_t>(t);
}

void FakeClock::SetTimeOfDay(int hour, int minute, int second) {
  const std::int64_t secs = hour * 3600 + minute * 60 + second;
  // The first tick of that second, so that Now() reads the time that was set.
  ticks_ = static_cast<std::int32_t>((secs * 1193180 + 65535) / 65536);
}

std::optional<LocalKey> FakeKeyboard::ReadKey() {
  if (keys_.empty()) return std::nullopt;
  LocalKey k = keys_.front();
  keys_.pop_front();
  return k;
}

void FakeKeyboard::Type(std::string_view text) {
  for (char c : text) keys_.push_back(LocalKey{static_cast<std::uint8_t>(c), 0, false});
}

void FakeKeyboard::PressExtended(std::uint8_t scanCode) { keys_.push_back(LocalKey{0, scanCode, false}); }

void FakeKeyboard::PressAlt(std::uint8_t scanCode) { keys_.push_back(LocalKey{0, scanCode, true}); }

void FakeLink::Open(const LinkOpenSettings& s) {
  opened = s;
  open = s.port != 0;
}

void FakeLink::SendText(std::string_view bytes) {
  ++sendCalls;
  if (!open) return;
  if (!carrier && carrierWatch == 1) return;
  sent.append(bytes);
}

std::uint8_t FakeLink::ReadByte() {
  if (!open || fromCaller.empty()) return 0;
  const std::uint8_t b = fromCaller.front();
  fromCaller.pop_front();
  return b;
}

void FakeLink::CallerTypes(std::string_view bytes) {
  for (char c : bytes) fromCaller.push_back(static_cast<std::uint8_t>(c));
}

std::string FakeLink::TakeSent() {
  std::string s;
  s.swap(sent);
  return s;
}

}  // namespace brelk
