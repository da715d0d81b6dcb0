// The conversions of the list: CSV (RFC 4180, formula-guarded), JSON through nlohmann-json, and
// one self-contained HTML page whose table turns into cards on a narrow screen.
#include "admin/list_export.h"

#include <nlohmann/json.hpp>

#include "admin/csv.h"
#include "admin/entry_columns.h"
#include "core/cp437.h"
#include "core/text.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

constexpr std::string_view kPageStyle = R"(body{font-family:system-ui,sans-serif;margin:1em;color:#111;background:#fff}
h1{font-size:1.4em}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:.3em .5em;border-bottom:1px solid #ccc;vertical-align:top}
td.n{text-align:right}
.flags{font-family:monospace}
@media (max-width:700px){
thead{display:none}
table,tbody,tr,td{display:block;width:auto}
tr{border:1px solid #ccc;margin:0 0 .8em;padding:.3em}
td{border:none;padding:.1em .3em}
td.n{text-align:left}
td::before{content:attr(data-label) ": ";font-weight:bold}
}
)";

}  // namespace

std::vector<BbsEntry> ReadAllEntries(FileSystem& files) {
  std::vector<BbsEntry> entries;
  if (!files.Exists(GlobQuoted(kDataFileName))) return entries;
  const std::string bytes = files.ReadWhole(kDataFileName);
  const std::size_t count = bytes.size() / kEntrySize;
  if (count > static_cast<std::size_t>(kMaxEntries))
    throw RunTimeError(err::kOverflow, std::string(kDataFileName) + " holds " + std::to_string(count) +
                                           " entries; record numbers stop at 32767");
  entries.reserve(count);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t r = 0; r < count; ++r) entries.push_back(DecodeEntry(codec::Bytes(data + r * kEntrySize, kEntrySize)));
  return entries;
}

std::vector<BbsEntry> InOrder(const std::vector<BbsEntry>& entries, ListOrder order) {
  std::string bytes;
  bytes.reserve(entries.size() * kEntrySize);
  for (const BbsEntry& e : entries) {
    const EntryBytes rec = EncodeEntry(e);
    bytes.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  const std::string index =
      IndexFileContents(codec::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))[IndexOf(order)];
  std::vector<BbsEntry> ordered;
  ordered.reserve(entries.size());
  const codec::Bytes numbers(reinterpret_cast<const std::uint8_t*>(index.data()), index.size());
  for (std::size_t k = 0; k + 1 < index.size(); k += 2)
    ordered.push_back(entries[static_cast<std::size_t>(codec::GetInt16(numbers, k) - 1)]);
  return ordered;
}

std::string CsvList(std::span<const BbsEntry> ordered) {
  std::string out;
  out.reserve(256 + ordered.size() * 200);
  bool first = true;
  for (const Column& c : Columns()) {
    if (!first) out += ',';
    out += c.name;
    first = false;
  }
  out += "\r\n";
  for (const BbsEntry& e : ordered) {
    first = true;
    for (const Column& c : Columns()) {
      if (!first) out += ',';
      first = false;
      switch (c.kind) {
        case ColumnKind::kId:
        case ColumnKind::kNumber: out += std::to_string(NumberOf(e, c)); break;
        case ColumnKind::kText: out += CsvCell(ExportText(e.*c.text)); break;
        case ColumnKind::kFlag: out += (e.flags & c.bit) ? "yes" : "no"; break;
        case ColumnKind::kDate: out += IsoDate(e.updated); break;
      }
    }
    out += "\r\n";
  }
  return out;
}

std::string JsonList(std::span<const BbsEntry> ordered) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const BbsEntry& e : ordered) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    for (const Column& c : Columns()) {
      const std::string key(c.name);
      switch (c.kind) {
        case ColumnKind::kId:
        case ColumnKind::kNumber: item[key] = NumberOf(e, c); break;
        case ColumnKind::kText: item[key] = ExportText(e.*c.text); break;
        case ColumnKind::kFlag: item[key] = (e.flags & c.bit) != 0; break;
        case ColumnKind::kDate: item[key] = IsoDate(e.updated); break;
      }
    }
    list.push_back(std::move(item));
  }
  return list.dump(2) + "\n";
}

std::string HtmlList(std::span<const BbsEntry> ordered, std::string_view boardName) {
  const std::string board = cp437::ToUtf8(FieldText(boardName), false);
  const std::string title = board.empty() ? "BBS List" : "BBS List of " + board;
  std::string out;
  out.reserve(2048 + ordered.size() * 600);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + Escaped(title) + "</title>\n<style>\n";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<h1>" + Escaped(title) + "</h1>\n";
  out += "<p>" + std::to_string(ordered.size()) + (ordered.size() == 1 ? " system" : " systems") +
         ". Flags: B call-back, F free access, V visiting-sysop access, R RIP graphics, 3 V.32, H HST, Z Zyxel, 4 V.34.</p>\n";
  out += "<table>\n<thead><tr><th>BBS name</th><th>Location</th><th>Sysop</th><th>Software</th>"
         "<th>Node 1 phone</th><th>Node 2 phone</th><th>Net address</th><th>Max speed</th><th>Flags</th>"
         "<th>Comments</th><th>Updated</th></tr></thead>\n<tbody>\n";
  auto cell = [&](std::string_view label, std::string_view text, const char* cls = nullptr) {
    out += "<td data-label=\"";
    out += label;
    out += '"';
    if (cls) {
      out += " class=\"";
      out += cls;
      out += '"';
    }
    out += '>';
    out += Escaped(text);
    out += "</td>";
  };
  for (const BbsEntry& e : ordered) {
    out += "<tr>";
    cell("BBS name", ExportText(e.bbsName));
    cell("Location", ExportText(e.location));
    cell("Sysop", ExportText(e.sysop));
    cell("Software", ExportText(e.software));
    cell("Node 1 phone", ExportText(e.node1Phone));
    cell("Node 2 phone", ExportText(e.node2Phone));
    cell("Net address", ExportText(e.netAddress));
    cell("Max speed", std::to_string(e.maxBaud), "n");
    cell("Flags", FlagLetters(e.flags), "flags");
    std::string comments;
    for (const std::string* c : {&e.comment1, &e.comment2, &e.comment3}) {
      const std::string text = ExportText(*c);
      if (text.empty()) continue;
      if (!comments.empty()) comments += ' ';
      comments += text;
    }
    cell("Comments", comments);
    cell("Updated", IsoDate(e.updated));
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</body>\n</html>\n";
  return out;
}

std::string ListBytes(const std::vector<BbsEntry>& entries, const ListRequest& request) {
  const std::vector<BbsEntry> ordered = InOrder(entries, request.order);
  switch (request.format) {
    case ListFormat::kText: return ListFileBytesFor(ordered, ListKind::kPlain, request.pauseCode);
    case ListFormat::kAnsi: return ListFileBytesFor(ordered, ListKind::kAnsi, request.pauseCode);
    case ListFormat::kCsv: return CsvList(ordered);
    case ListFormat::kJson: return JsonList(ordered);
    case ListFormat::kHtml: return HtmlList(ordered, request.boardName);
  }
  return {};
}

}  // namespace brelk::admin
