// The column table and the conversions between stored CP437 fields and exported UTF-8 values.
#include "admin/entry_columns.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/cp437.h"
#include "core/text.h"
#include "database/day_number.h"

namespace brelk::admin {

namespace {

using E = BbsEntry;
using A = InternetAddress;

// Widths are those the entry form accepts, so an imported entry is one a caller could have typed
// (the location field is 40 bytes wide but the form takes 35).
const std::array<Column, 31> kColumns{{
    {.name = "entry_id", .kind = ColumnKind::kId},
    {.name = "bbs_name", .kind = ColumnKind::kText, .text = &E::bbsName, .width = entry::kBbsNameWidth, .required = true},
    {.name = "location", .kind = ColumnKind::kText, .text = &E::location, .width = 35, .required = true},
    {.name = "sysop", .kind = ColumnKind::kText, .text = &E::sysop, .width = entry::kSysopWidth, .required = true},
    {.name = "software", .kind = ColumnKind::kText, .text = &E::software, .width = entry::kSoftwareWidth, .required = true},
    {.name = "node1_phone", .kind = ColumnKind::kText, .text = &E::node1Phone, .width = entry::kNode1PhoneWidth, .required = true},
    {.name = "node2_phone", .kind = ColumnKind::kText, .text = &E::node2Phone, .width = entry::kNode2PhoneWidth},
    {.name = "net_address", .kind = ColumnKind::kText, .text = &E::netAddress, .width = entry::kNetAddressWidth},
    {.name = "host", .kind = ColumnKind::kHost},
    {.name = "telnet_port", .kind = ColumnKind::kPort, .port = &A::telnetPort},
    {.name = "ssh_port", .kind = ColumnKind::kPort, .port = &A::sshPort},
    {.name = "rlogin_port", .kind = ColumnKind::kPort, .port = &A::rloginPort},
    {.name = "max_baud", .kind = ColumnKind::kNumber, .required = true},
    {.name = "hd_megs", .kind = ColumnKind::kNumber},
    {.name = "cd_roms", .kind = ColumnKind::kNumber},
    {.name = "comment1", .kind = ColumnKind::kText, .text = &E::comment1, .width = entry::kCommentWidth},
    {.name = "comment2", .kind = ColumnKind::kText, .text = &E::comment2, .width = entry::kCommentWidth},
    {.name = "comment3", .kind = ColumnKind::kText, .text = &E::comment3, .width = entry::kCommentWidth},
    {.name = "callback", .kind = ColumnKind::kFlag, .bit = feature::kCallBack},
    {.name = "free_access", .kind = ColumnKind::kFlag, .bit = feature::kFreeAccess},
    {.name = "visiting_sysop", .kind = ColumnKind::kFlag, .bit = feature::kVisitingSysop},
    {.name = "rip", .kind = ColumnKind::kFlag, .bit = feature::kRipGraphics},
    {.name = "v32", .kind = ColumnKind::kFlag, .bit = feature::kV32},
    {.name = "hst", .kind = ColumnKind::kFlag, .bit = feature::kHst},
    {.name = "zyxel", .kind = ColumnKind::kFlag, .bit = feature::kZyxel},
    {.name = "v34", .kind = ColumnKind::kFlag, .bit = feature::kV34},
    {.name = "entered_by", .kind = ColumnKind::kText, .text = &E::enteredBy, .width = entry::kEnteredByWidth},
    {.name = "updated", .kind = ColumnKind::kDate},
    {.name = "last_answered", .kind = ColumnKind::kCheckDay, .checkDay = &A::lastAnswered},
    {.name = "last_checked", .kind = ColumnKind::kCheckDay, .checkDay = &A::lastChecked},
    {.name = "last_outcome", .kind = ColumnKind::kOutcome},
}};

struct OutcomeText {
  CheckOutcome outcome;
  std::string_view name;
  std::string_view forReader;
};
// Every CheckOutcome in value order. The names are the probe's words with "_" for each blank, so a
// CSV cell needs no quoting.
constexpr OutcomeText kOutcomes[] = {
    {CheckOutcome::kNone, "", "checked"},
    {CheckOutcome::kAnswered, "answered", "answered"},
    {CheckOutcome::kSilent, "silent", "connected, silent"},
    {CheckOutcome::kRefused, "refused", "refused"},
    {CheckOutcome::kTimedOut, "timed_out", "timed out"},
    {CheckOutcome::kNoSuchHost, "no_such_host", "no such host"},
    {CheckOutcome::kUnreachable, "unreachable", "unreachable"},
    {CheckOutcome::kLookupFailed, "lookup_failed", "lookup failed"},
};
static_assert(std::size(kOutcomes) == static_cast<std::size_t>(CheckOutcome::kLookupFailed) + 1);
static_assert([] {
  for (std::size_t i = 0; i < std::size(kOutcomes); ++i)
    if (static_cast<std::size_t>(kOutcomes[i].outcome) != i) return false;
  return true;
}());

}  // namespace

std::span<const Column> Columns() { return kColumns; }

const Column* FindColumn(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return nullptr;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  const std::string lower = [&] {
    std::string out;
    for (char c : name) out += LowerAscii(c);
    return out;
  }();
  for (const Column& c : kColumns)
    if (c.name == lower) return &c;
  return nullptr;
}

void AppendExportText(std::string& out, std::string_view stored) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  std::size_t first = 0, last = stored.size();
  while (first < last && blank(stored[first])) ++first;
  while (last > first && blank(stored[last - 1])) --last;
  for (std::size_t i = first; i < last;) {
    // Printable ASCII is the same in UTF-8: taken a run at a time.
    std::size_t run = i;
    while (run < last && stored[run] >= 32 && stored[run] < 127) ++run;
    out.append(stored.data() + i, run - i);
    if (run == last) break;
    const auto b = static_cast<std::uint8_t>(stored[run]);
    if (b == 0)
      out += ' ';
    else
      cp437::AppendUtf8(out, cp437::ToUnicode(b));
    i = run + 1;
  }
}

std::string ExportText(std::string_view stored) {
  std::string out;
  AppendExportText(out, stored);
  return out;
}

bool ImportTextInto(std::string& out, std::string_view utf8) {
  // Printable ASCII is the same byte in CP437: most cells take this way.
  out.clear();
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; })) {
    out.assign(utf8);
    return true;
  }
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07u;
    } else {
      return false;
    }
    if (i + length > utf8.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    const std::optional<std::uint8_t> byte = cp437::FromUnicode(cp);
    if (!byte) return false;
    out += static_cast<char>(*byte);
    i += length;
  }
  return true;
}

std::int64_t NumberOf(const BbsEntry& e, const Column& c) {
  if (c.name == "max_baud") return e.maxBaud;
  if (c.name == "hd_megs") return e.hdMegs;
  if (c.name == "cd_roms") return e.cdRoms;
  return e.entryId;
}

std::string_view OutcomeName(CheckOutcome outcome) {
  for (const OutcomeText& o : kOutcomes)
    if (o.outcome == outcome) return o.name;
  return {};
}

std::optional<CheckOutcome> OutcomeFromName(std::string_view name) {
  for (const OutcomeText& o : kOutcomes)
    if (o.name == name) return o.outcome;
  return std::nullopt;
}

std::string_view OutcomeForReader(CheckOutcome outcome) {
  for (const OutcomeText& o : kOutcomes)
    if (o.outcome == outcome) return o.forReader;
  return {};
}

std::string OutcomeNameList() {
  std::string out;
  const std::size_t last = std::size(kOutcomes) - 1;
  for (std::size_t i = 1; i <= last; ++i) {  // kNone's name is the empty cell
    if (i > 1) out += i == last ? " and " : ", ";
    out += kOutcomes[i].name;
  }
  return out;
}

std::string IsoDate(std::int32_t day) {
  const CalendarDate d = DateFromDayNumber(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::optional<std::int32_t> DayFromIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (!year || !month || !day) return std::nullopt;
  CalendarDate date{};
  date.year = *year;
  date.month = *month;
  date.day = *day;
  const std::int32_t number = DayNumberFromDate(date);
  // A day that does not exist (30 February) comes back as another date.
  const CalendarDate back = DateFromDayNumber(number);
  if (back.year != *year || back.month != *month || back.day != *day) return std::nullopt;
  return number;
}

}  // namespace brelk::admin
