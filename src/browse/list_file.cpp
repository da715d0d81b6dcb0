// The list-file layout: heading, a rule of double lines, one line per entry in index order, the
// flag legend and the footer, then the BBS's pause code and a colour reset.
#include "browse/list_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "database/index_files.h"
#include "core/text.h"

namespace brelk {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kRuleWidth = 76;
constexpr std::size_t kFooterWidth = 78;
constexpr std::string_view kHeading = "BBS Name                        Node1 Phone           Baud   Flags";
constexpr std::string_view kLegend =
    "Flags:  Call(B)ack  (F)ree  (V).SysOp  (R)IP  V.(3)2  (H)ST  (Z)yxel  V.3(4)";

// The list's own select-graphic-rendition codes, the same whatever the caller's terminal: the
// file is read later by other callers, through the BBS.
struct ListColours {
  std::string_view bright, black, red, green, yellow, blue, magenta, white, reset;
};
constexpr ListColours kAnsiColours{"\x1b[1m",  "\x1b[30m", "\x1b[31m", "\x1b[32m", "\x1b[33m",
                                   "\x1b[34m", "\x1b[35m", "\x1b[37m", "\x1b[0m"};
constexpr ListColours kPlainColours{};

const ListColours& ColoursOf(ListKind kind) { return kind == ListKind::kAnsi ? kAnsiColours : kPlainColours; }

// Exactly width bytes of text appended: cut, or padded with blanks; each byte as ShownByte shows
// it (a list file is typed to callers by the BBS, so a stored control byte must not go out raw).
void AppendFixed(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t keep = std::min(text.size(), width);
  const std::size_t at = out.size();
  out.append(text.data(), keep);
  std::transform(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                 ShownByte);
  out.append(width - keep, ' ');
}

// An entry's line from the fields it shows, as stored. Built straight from those fields: a full
// list is 32,767 lines and the call exit writes two lists.
void AppendEntryLine(std::string& out, const ListColours& c, std::string_view name, std::string_view phone,
                     std::int32_t maxBaud, std::int16_t flags) {
  AppendEntryFields(out, EntryFieldColours{c.white, c.magenta, c.green, c.red}, name, phone, maxBaud, flags);
}

void AppendRule(std::string& out, const ListColours& c) {
  out += c.black;
  out.append(kRuleWidth, static_cast<char>(205));
  out += kCrLf;
}

std::string Footer() {
  const std::size_t side = (kFooterWidth - kListFooterText.size()) / 2;
  std::string line(side, ' ');
  line += kListFooterText;
  line.append(side, ' ');
  line.resize(kFooterWidth, ' ');
  return line;
}

void AppendHead(std::string& out, const ListColours& c) {
  out += c.bright;
  out += c.yellow;
  out += kHeading;
  out += kCrLf;
  AppendRule(out, c);
}

void AppendTail(std::string& out, const ListColours& c, std::string_view pauseCode) {
  AppendRule(out, c);
  out += c.blue;
  out += kLegend;
  out += kCrLf;
  AppendRule(out, c);
  out += c.white;
  out += ' ';
  out += Footer();
  out += kCrLf;
  out += FieldText(pauseCode);
  out += kCrLf;
  out += c.reset;
  out += kCrLf;
}

}  // namespace

void AppendEntryFields(std::string& out, const EntryFieldColours& colours, std::string_view name,
                       std::string_view phone, std::int32_t maxBaud, std::int16_t flags) {
  out += colours.name;
  AppendFixed(out, name, 30);
  out += "  ";
  out += colours.phone;
  AppendFixed(out, phone, entry::kNode1PhoneWidth);
  out += "  ";
  out += colours.speed;
  // The last five characters of five blanks and the number.
  char speed[24];
  const int n = std::snprintf(speed, sizeof speed, "     %d", static_cast<int>(maxBaud));
  out.append(speed + (n - 5), 5);
  out += "  ";
  out += colours.flags;
  out += FlagLetters(flags);
}

std::string FlagLetters(std::int16_t flags) {
  static constexpr char kLetters[] = "BFVR3HZ4";
  std::string out(8, '-');
  for (int bit = 0; bit < 8; ++bit)
    if ((flags >> bit) & 1) out[static_cast<std::size_t>(bit)] = kLetters[bit];
  return out;
}

std::string ListEntryLine(const BbsEntry& entry, ListKind kind) {
  std::string line;
  line.reserve(96);
  AppendEntryLine(line, ColoursOf(kind), entry.bbsName, entry.node1Phone, entry.maxBaud, entry.flags);
  return line;
}

const char* ListIndexFileName(int sortOrder) {
  return sortOrder == 2 ? kPhoneIndexFileName : kNamesIndexFileName;
}

std::string ListFileBytesFrom(const std::function<bool(BbsEntry&)>& next, std::size_t count, ListKind kind,
                              std::string_view pauseCode) {
  const ListColours& c = ColoursOf(kind);
  std::string out;
  out.reserve(1024 + count * 100);
  AppendHead(out, c);
  BbsEntry e;
  while (next(e)) {
    AppendEntryLine(out, c, e.bbsName, e.node1Phone, e.maxBaud, e.flags);
    out += kCrLf;
  }
  AppendTail(out, c, pauseCode);
  return out;
}

std::string ListFileBytes(BbsDataFile& data, ListKind kind, int sortOrder, std::string_view pauseCode,
                          const std::string& listPath) {
  // The data file read once into memory; each line is made from its record's bytes, so no entry
  // is decoded whole. The lock is held only while reading: writing the list waits for no node.
  std::string records;
  std::vector<std::int16_t> order;
  data.WithDataLock([&](const DataFileLock&) {
    // List files are written outside the lock by design (it is held only for this read), so
    // another node may be between its create and its rename right now: here it is the pid rule
    // alone that keeps a live node's temporary. A pid since reused by an unrelated program only
    // keeps a file longer.
    if (!listPath.empty()) data.files().RemoveStaleTemporaries(listPath);
    records.reserve(static_cast<std::size_t>(data.RecordCount()) * kEntrySize);
    data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
      records.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    });
    const std::size_t count = std::min<std::size_t>(records.size() / kEntrySize, kMaxEntries);
    order = LoadIndex(data.files(), ListIndexFileName(sortOrder), static_cast<std::int32_t>(count));
  });
  const ListColours& c = ColoursOf(kind);
  std::string out;
  out.reserve(1024 + order.size() * 100);
  AppendHead(out, c);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(records.data());
  for (std::int16_t r : order) {
    const std::size_t at = static_cast<std::size_t>(r - 1) * kEntrySize;
    const codec::Bytes rec(bytes + at, kEntrySize);
    const std::string_view text(records.data() + at, kEntrySize);
    AppendEntryLine(out, c, text.substr(entry::kBbsNameOffset, entry::kBbsNameWidth),
                    text.substr(entry::kNode1PhoneOffset, entry::kNode1PhoneWidth),
                    codec::GetInt32(rec, entry::kMaxBaudOffset), codec::GetInt16(rec, entry::kFlagsOffset));
    out += kCrLf;
  }
  AppendTail(out, c, pauseCode);
  return out;
}

void WriteListFile(BbsDataFile& data, const std::string& path, ListKind kind, int sortOrder,
                   std::string_view pauseCode) {
  data.files().ReplaceWhole(path, ListFileBytes(data, kind, sortOrder, pauseCode, path));
}

}  // namespace brelk
