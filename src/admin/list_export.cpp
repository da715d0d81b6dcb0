// The conversions of the list: CSV (RFC 4180, formula-guarded), JSON through nlohmann-json, and
// one self-contained HTML page whose table turns into cards on a narrow screen.
#include "admin/list_export.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "admin/csv.h"
#include "admin/entry_columns.h"
#include "browse/dialing_directory.h"
#include "core/cp437.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::size_t IndexOf(ListOrder order) {
  switch (order) {
    case ListOrder::kPhone: return 1;
    case ListOrder::kUpdated: return 2;
    case ListOrder::kSpeed: return 3;
    case ListOrder::kName: break;
  }
  return 0;
}

// Sized for a 1280-pixel window: the comments and the addresses, the cells long unbroken texts
// come in, may break a word anywhere (which, unlike break-word, also lets the table narrow the
// column below the word's width); the other texts break between words, and the flags, numbers and
// dates never break. Below 700 pixels each row becomes a card, its cells labelled by position.
constexpr std::string_view kPageStyle = R"(body{font-family:system-ui,sans-serif;margin:1em;color:#111;background:#fff}
h1{font-size:1.4em}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:.3em .5em;border-bottom:1px solid #ccc;vertical-align:top}
td{overflow-wrap:break-word}
td.c,td.a{overflow-wrap:anywhere}
td.n{text-align:right}
.flags{font-family:monospace}
.flags,td.n,.day{white-space:nowrap}
tr.answered td:first-child::before{content:"\2714\00a0";color:#070}
@media (max-width:700px){
thead{display:none}
table,tbody,tr,td{display:block;width:auto}
tr{border:1px solid #ccc;margin:0 0 .8em;padding:.3em}
td{border:none;padding:.1em .3em}
td.n{text-align:left}
td::before{font-weight:bold}
td:nth-child(2)::before{content:"Location: "}
td:nth-child(3)::before{content:"Sysop: "}
td:nth-child(4)::before{content:"Software: "}
td:nth-child(5)::before{content:"Node 1: "}
td:nth-child(6)::before{content:"Node 2: "}
td:nth-child(7)::before{content:"Net: "}
td:nth-child(8)::before{content:"Internet: "}
td:nth-child(9)::before{content:"Max speed: "}
td:nth-child(10)::before{content:"Flags: "}
td:nth-child(11)::before{content:"Comments: "}
td:nth-child(12)::before{content:"Last check: "}
td:nth-child(13)::before{content:"Updated: "}
td:nth-child(1){font-weight:bold;font-size:1.1em}
td:empty{display:none}
}
)";

// The part of an address a column shows, appended to out; nothing when the entry has no address
// or the part is not set (a service not offered, a check never made).
void AppendAddressPart(std::string& out, const Column& c, const std::optional<InternetAddress>& a) {
  if (!a) return;
  switch (c.kind) {
    case ColumnKind::kHost: out += a->host; break;
    case ColumnKind::kPort:
      if ((*a).*c.port != 0) out += std::to_string((*a).*c.port);
      break;
    case ColumnKind::kCheckDay:
      if ((*a).*c.checkDay != 0) out += IsoDate((*a).*c.checkDay);
      break;
    case ColumnKind::kOutcome: out += OutcomeName(a->lastOutcome); break;
    default: break;
  }
}

bool IsAddressPart(ColumnKind kind) {
  return kind == ColumnKind::kHost || kind == ColumnKind::kPort || kind == ColumnKind::kCheckDay ||
         kind == ColumnKind::kOutcome;
}

// The last check for a reader: how it ended and when, and when the system last answered if that
// was another day.
std::string LastCheckText(const std::optional<InternetAddress>& a) {
  if (!a || a->lastChecked == 0) return {};
  std::string text(OutcomeForReader(a->lastOutcome));
  text += " " + IsoDate(a->lastChecked);
  if (a->lastOutcome != CheckOutcome::kAnswered && a->lastAnswered != 0)
    text += "; last answered " + IsoDate(a->lastAnswered);
  return text;
}

}  // namespace

std::string ReadWholeRecords(FileSystem& files) {
  if (!files.Exists(GlobQuoted(kDataFileName))) return {};
  std::string bytes = files.ReadWhole(kDataFileName);
  const std::size_t count = bytes.size() / kEntrySize;
  if (count > static_cast<std::size_t>(kMaxEntries))
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " holds " + std::to_string(count) +
                                           " entries; record numbers stop at 32767");
  bytes.resize(count * kEntrySize);
  return bytes;
}

OrderedEntries::OrderedEntries(std::string_view records, ListOrder order)
    : records_(records),
      index_(IndexFileContent(codec::Bytes(reinterpret_cast<const std::uint8_t*>(records.data()), records.size()),
                              IndexOf(order))) {}

bool OrderedEntries::Next(BbsEntry& e) {
  if (next_ + 1 >= index_.size()) return false;
  const codec::Bytes numbers(reinterpret_cast<const std::uint8_t*>(index_.data()), index_.size());
  const auto r = static_cast<std::size_t>(codec::GetInt16(numbers, next_));
  next_ += 2;
  DecodeEntryInto(codec::Bytes(reinterpret_cast<const std::uint8_t*>(records_.data()) + (r - 1) * kEntrySize, kEntrySize), e);
  return true;
}

std::string CsvHeaderLine() {
  std::string out;
  bool first = true;
  for (const Column& c : Columns()) {
    if (!first) out += ',';
    out += c.name;
    first = false;
  }
  out += "\r\n";
  return out;
}

void AppendCsvRow(std::string& out, const BbsEntry& e, std::string& scratch) {
  const std::optional<InternetAddress> address = AddressForChecks(e);
  bool first = true;
  for (const Column& c : Columns()) {
    if (!first) out += ',';
    first = false;
    switch (c.kind) {
      case ColumnKind::kId:
      case ColumnKind::kNumber: out += std::to_string(NumberOf(e, c)); break;
      case ColumnKind::kText:
        scratch.clear();
        AppendExportText(scratch, e.*c.text);
        AppendCsvCell(out, scratch);
        break;
      case ColumnKind::kFlag: out += (e.flags & c.bit) ? "yes" : "no"; break;
      case ColumnKind::kDate: out += IsoDate(e.updated); break;
      case ColumnKind::kHost:
      case ColumnKind::kPort:
      case ColumnKind::kCheckDay:
      case ColumnKind::kOutcome:
        // Hosts, ports, dates and outcome names hold no comma, quote or formula start.
        AppendAddressPart(out, c, address);
        break;
    }
  }
  out += "\r\n";
}

std::string CsvList(OrderedEntries& entries) {
  std::string out;
  out.reserve(256 + entries.size() * 280);
  out += CsvHeaderLine();
  std::string scratch;
  BbsEntry e;
  while (entries.Next(e)) AppendCsvRow(out, e, scratch);
  return out;
}

std::string JsonList(OrderedEntries& entries) {
  // One object per line, as nlohmann-json's compact dump writes it. The keys are dumped by the
  // library once; a text goes between quotes as it is when it holds no quote or backslash (the
  // export's UTF-8 is valid and has no control characters: those bytes became their PC glyphs),
  // and through the library's escaping otherwise. Building a tree per entry and dumping it cost
  // three times as much for the same bytes.
  std::vector<std::string> keys;
  for (const Column& c : Columns()) keys.push_back(nlohmann::json(std::string(c.name)).dump() + ":");
  std::string out = "[";
  out.reserve(entries.size() * 720 + 4);
  std::string scratch;
  BbsEntry e;
  for (std::size_t k = 0; entries.Next(e); ++k) {
    out += k == 0 ? "\n{" : ",\n{";
    const std::optional<InternetAddress> address = AddressForChecks(e);
    std::size_t key = 0;
    for (const Column& c : Columns()) {
      if (key > 0) out += ',';
      out += keys[key++];
      if (IsAddressPart(c.kind)) {
        // A part that is not there is null: no address, a service not offered, no check yet.
        // Ports are numbers; the host, dates and outcome plain ASCII strings.
        scratch.clear();
        AppendAddressPart(scratch, c, address);
        if (scratch.empty())
          out += "null";
        else if (c.kind == ColumnKind::kPort)
          out += scratch;
        else
          out += '"' + scratch + '"';
        continue;
      }
      switch (c.kind) {
        case ColumnKind::kId:
        case ColumnKind::kNumber: out += std::to_string(NumberOf(e, c)); break;
        case ColumnKind::kText:
          scratch.clear();
          AppendExportText(scratch, e.*c.text);
          if (std::none_of(scratch.begin(), scratch.end(), [](char ch) { return ch == '"' || ch == '\\'; })) {
            out += '"';
            out += scratch;
            out += '"';
          } else {
            out += nlohmann::json(scratch).dump();
          }
          break;
        case ColumnKind::kFlag: out += (e.flags & c.bit) ? "true" : "false"; break;
        case ColumnKind::kDate:
          out += '"';
          out += IsoDate(e.updated);
          out += '"';
          break;
        case ColumnKind::kHost:
        case ColumnKind::kPort:
        case ColumnKind::kCheckDay:
        case ColumnKind::kOutcome: break;  // above
      }
    }
    out += '}';
  }
  out += "\n]\n";
  return out;
}

std::string HtmlList(OrderedEntries& entries, std::string_view boardName) {
  const std::string board = cp437::ToUtf8(FieldText(boardName), false);
  const std::string title = board.empty() ? "BBS List" : "BBS List of " + board;
  std::string out;
  out.reserve(2048 + entries.size() * 700);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + Escaped(title) + "</title>\n<style>\n";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<h1>" + Escaped(title) + "</h1>\n";
  out += "<p>" + std::to_string(entries.size()) + (entries.size() == 1 ? " system" : " systems") +
         ". Flags: B call-back, F free access, V visiting-sysop access, R RIP graphics, 3 V.32, H HST, Z Zyxel, 4 V.34. "
         "A \xE2\x9C\x94 marks a system that answered at its last check.</p>\n";
  out += "<table>\n<thead><tr><th>BBS name</th><th>Location</th><th>Sysop</th><th>Software</th>"
         "<th>Node 1 phone</th><th>Node 2 phone</th><th>Net address</th><th>Internet address</th><th>Max speed</th>"
         "<th>Flags</th><th>Comments</th><th>Last check</th><th>Updated</th></tr></thead>\n<tbody>\n";
  std::string scratch;
  auto stored = [&](std::string_view field) -> std::string_view {
    scratch.clear();
    AppendExportText(scratch, field);
    return scratch;
  };
  // On a narrow screen each row becomes a card; the style sheet labels the cells by position.
  auto cell = [&](std::string_view text, const char* cls = nullptr) {
    out += cls ? "<td class=\"" : "<td";
    if (cls) {
      out += cls;
      out += '"';
    }
    out += '>';
    AppendEscaped(out, text);
    out += "</td>";
  };
  BbsEntry e;
  while (entries.Next(e)) {
    const std::optional<InternetAddress> address = AddressForChecks(e);
    const bool answered = address && address->lastChecked != 0 && address->lastOutcome == CheckOutcome::kAnswered;
    out += answered ? "<tr class=\"answered\">" : "<tr>";
    cell(stored(e.bbsName));
    cell(stored(e.location));
    cell(stored(e.sysop));
    cell(stored(e.software));
    cell(stored(e.node1Phone));
    cell(stored(e.node2Phone));
    cell(stored(e.netAddress), "a");
    cell(address ? AddressText(*address) : std::string(), "a");
    cell(std::to_string(e.maxBaud), "n");
    cell(FlagLetters(e.flags), "flags");
    std::string comments;
    for (const std::string* c : {&e.comment1, &e.comment2, &e.comment3}) {
      const std::size_t before = comments.size();
      if (!comments.empty()) comments += ' ';
      const std::size_t start = comments.size();
      AppendExportText(comments, *c);
      if (comments.size() == start) comments.resize(before);
    }
    cell(comments, "c");
    cell(LastCheckText(address));
    cell(IsoDate(e.updated), "day");
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</body>\n</html>\n";
  return out;
}

std::string ListBytes(std::string_view records, const ListRequest& request) {
  OrderedEntries entries(records, request.order);
  auto next = [&](BbsEntry& e) { return entries.Next(e); };
  switch (request.format) {
    case ListFormat::kText: return ListFileBytesFrom(next, entries.size(), ListKind::kPlain, request.pauseCode);
    case ListFormat::kAnsi: return ListFileBytesFrom(next, entries.size(), ListKind::kAnsi, request.pauseCode);
    case ListFormat::kCsv: return CsvList(entries);
    case ListFormat::kJson: return JsonList(entries);
    case ListFormat::kHtml: return HtmlList(entries, request.boardName);
    case ListFormat::kSyncTerm: return SyncTermListBytesFrom(next);
  }
  return {};
}

bool IsCp437Format(ListFormat format) {
  return format == ListFormat::kText || format == ListFormat::kAnsi || format == ListFormat::kSyncTerm;
}

}  // namespace brelk::admin
