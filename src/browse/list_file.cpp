// The list-file layout: heading, a rule of double lines, one line per entry in index order, the
// flag legend and the footer, then the BBS's pause code and a colour reset.
#include "browse/list_file.h"

#include <algorithm>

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

// Exactly width bytes of text: cut, or padded with blanks; zero bytes become blanks.
std::string Fixed(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  std::replace(out.begin(), out.end(), '\0', ' ');
  out.resize(width, ' ');
  return out;
}

std::string Rule(const ListColours& c) {
  return std::string(c.black) + std::string(kRuleWidth, static_cast<char>(205)) + std::string(kCrLf);
}

std::string Footer() {
  const std::size_t side = (kFooterWidth - kListFooterText.size()) / 2;
  std::string line(side, ' ');
  line += kListFooterText;
  line.append(side, ' ');
  line.resize(kFooterWidth, ' ');
  return line;
}

}  // namespace

std::string FlagLetters(std::int16_t flags) {
  static constexpr char kLetters[] = "BFVR3HZ4";
  std::string out(8, '-');
  for (int bit = 0; bit < 8; ++bit)
    if ((flags >> bit) & 1) out[static_cast<std::size_t>(bit)] = kLetters[bit];
  return out;
}

std::string ListEntryLine(const BbsEntry& entry, ListKind kind) {
  const ListColours& c = ColoursOf(kind);
  const std::string speed = "     " + std::to_string(entry.maxBaud);
  std::string line;
  line.reserve(96);
  line += c.white;
  line += Fixed(entry.bbsName, 30);
  line += "  ";
  line += c.magenta;
  line += Fixed(entry.node1Phone, entry::kNode1PhoneWidth);
  line += "  ";
  line += c.green;
  line += speed.substr(speed.size() - 5);
  line += "  ";
  line += c.red;
  line += FlagLetters(entry.flags);
  return line;
}

const char* ListIndexFileName(int sortOrder) {
  return sortOrder == 2 ? kPhoneIndexFileName : kNamesIndexFileName;
}

std::vector<BbsEntry> EntriesInIndexOrder(BbsDataFile& data, const std::string& indexFile) {
  std::vector<BbsEntry> byRecord;
  data.ForEachRecord([&](std::int32_t, codec::Bytes rec) { byRecord.push_back(DecodeEntry(rec)); });
  const std::vector<std::int16_t> order =
      LoadIndex(data.files(), indexFile, static_cast<std::int32_t>(std::min<std::size_t>(byRecord.size(), kMaxEntries)));
  std::vector<BbsEntry> ordered;
  ordered.reserve(order.size());
  for (std::int16_t r : order) ordered.push_back(std::move(byRecord[static_cast<std::size_t>(r - 1)]));
  return ordered;
}

std::string ListFileBytesFor(std::span<const BbsEntry> ordered, ListKind kind, std::string_view pauseCode) {
  std::size_t k = 0;
  return ListFileBytesFrom(
      [&](BbsEntry& e) {
        if (k == ordered.size()) return false;
        e = ordered[k++];
        return true;
      },
      ordered.size(), kind, pauseCode);
}

std::string ListFileBytesFrom(const std::function<bool(BbsEntry&)>& next, std::size_t count, ListKind kind,
                              std::string_view pauseCode) {
  const ListColours& c = ColoursOf(kind);
  std::string out;
  out.reserve(1024 + count * 100);
  out += c.bright;
  out += c.yellow;
  out += kHeading;
  out += kCrLf;
  out += Rule(c);
  BbsEntry e;
  while (next(e)) {
    out += ListEntryLine(e, kind);
    out += kCrLf;
  }
  out += Rule(c);
  out += c.blue;
  out += kLegend;
  out += kCrLf;
  out += Rule(c);
  out += c.white;
  out += ' ';
  out += Footer();
  out += kCrLf;
  out += FieldText(pauseCode);
  out += kCrLf;
  out += c.reset;
  out += kCrLf;
  return out;
}

std::string ListFileBytes(BbsDataFile& data, ListKind kind, int sortOrder, std::string_view pauseCode) {
  const std::vector<BbsEntry> ordered = EntriesInIndexOrder(data, ListIndexFileName(sortOrder));
  return ListFileBytesFor(ordered, kind, pauseCode);
}

void WriteListFile(BbsDataFile& data, const std::string& path, ListKind kind, int sortOrder,
                   std::string_view pauseCode) {
  data.files().ReplaceWhole(path, ListFileBytes(data, kind, sortOrder, pauseCode));
}

}  // namespace brelk
