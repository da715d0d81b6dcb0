// The numeric value of a text, as the drop-file fields and settings are read: the leading
// decimal number, 0 when there is none, and its rounding to a whole number; and the caller
// record's questions, each answered from one of its texts.
#include "core/call_state.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brelk {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Only digits with an optional fraction are taken: no exponent and no hex prefix, so a
  // connect-rate text such as "9600E71" reads as 9600, never as a huge number.
  const std::size_t start = i;
  bool nonZeroWhole = false;
  while (i < text.size() && IsDigit(text[i])) nonZeroWhole |= text[i++] != '0';
  const std::size_t wholeDigits = i - start;
  std::size_t fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    const std::size_t dot = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fractionDigits = i - dot;
  }
  if (wholeDigits == 0 && fractionDigits == 0) return 0.0;

  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when the whole part is not zero, otherwise tiny.
    value = nonZeroWhole ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{}) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::int32_t NumericValue(std::string_view text) {
  const double value = LeadingNumber(text);
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  // Half to the even neighbour, independent of the floating-point rounding mode.
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  return static_cast<std::int32_t>(rounded);
}

bool CallerRecord::IsLocalCall() const { return NumericValue(connectRate) == 0; }
std::int32_t CallerRecord::PortNumber() const { return NumericValue(comPort); }
bool CallerRecord::WantsAnsi() const { return graphics == "1"; }
bool CallerRecord::AnsiEmulation() const { return NumericValue(graphics) != 0; }
std::int32_t CallerRecord::MinutesGranted() const { return NumericValue(minutesLeft); }
std::int32_t CallerRecord::SecurityLevelNumber() const { return NumericValue(securityLevel); }

}  // namespace brelk
