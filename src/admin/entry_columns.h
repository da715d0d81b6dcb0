// The columns of an exported or imported BBS entry, one table for every format: the name a CSV
// header and a JSON key use, the record field (or internet-address part) behind it, and its kind
// and width. Texts leave the door as UTF-8 and come back as CP437.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "database/bbs_entry.h"
#include "database/internet_address.h"

namespace brelk::admin {

// kHost, kPort, kCheckDay and kOutcome are parts of the entry's internet address: its own, or the
// one typed into a phone field (AddressForChecks), which has no check results.
enum class ColumnKind { kId, kText, kNumber, kFlag, kDate, kHost, kPort, kCheckDay, kOutcome };

struct Column {
  std::string_view name;
  ColumnKind kind;
  // kText: the field; kFlag: the bit; kNumber: which number; kPort: which service's port;
  // kCheckDay: which day of the check results.
  std::string BbsEntry::*text = nullptr;
  std::size_t width = 0;  // the most characters an import takes (the entry form's limit)
  bool required = false;
  std::int16_t bit = 0;
  std::uint16_t InternetAddress::*port = nullptr;
  std::int32_t InternetAddress::*checkDay = nullptr;
};

// In export order. The address follows the texts it belongs with, the flags come after the texts
// and numbers, one column each, and the check results last.
std::span<const Column> Columns();
// The column of a header name (ASCII letters in any case, blanks around it ignored).
const Column* FindColumn(std::string_view name);

// A stored text as the export shows it: zero bytes as blanks, trimmed at both ends, CP437 to
// UTF-8 (control bytes as their PC glyphs).
std::string ExportText(std::string_view stored);
// The same, appended to out (the exports build whole files this way, without a string per field).
void AppendExportText(std::string& out, std::string_view stored);
// UTF-8 back to CP437 into out (replacing what it held); false, out unspecified, when the text
// is not UTF-8 or holds a character CP437 has no byte for (control characters among them).
bool ImportTextInto(std::string& out, std::string_view utf8);

// The number columns' values.
std::int64_t NumberOf(const BbsEntry& e, const Column& c);
// How a check ended as its column writes it: "answered", "silent", "refused", "timed_out",
// "no_such_host", "unreachable", "lookup_failed"; empty for kNone (not checked yet). And back,
// nullopt for any other text.
std::string_view OutcomeName(CheckOutcome outcome);
std::optional<CheckOutcome> OutcomeFromName(std::string_view name);
// The same in words for the web page's "Last check" cell ("connected, silent", "timed out"),
// "checked" for kNone: a check whose outcome was not kept.
std::string_view OutcomeForReader(CheckOutcome outcome);
// Every name but kNone's, for a refusal: "answered, silent, ... and lookup_failed".
std::string OutcomeNameList();

// A day number as YYYY-MM-DD, and back (nullopt for anything but a real date in that form).
std::string IsoDate(std::int32_t day);
std::optional<std::int32_t> DayFromIsoDate(std::string_view text);

}  // namespace brelk::admin
