// The list-file layout: heading, a rule of double lines, one line per entry in index order, the
// flag legend and the footer, then the BBS's pause code and a colour reset.
#include "browse/list_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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

// True when one of the eight bytes of word is a control byte (below 32) or 127, the bytes
// ShownByte changes: the classic test for a byte below a bound, and for a byte of a given value,
// eight bytes at once. Names and phones rarely hold one, so most fields are copied as they are.
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
bool HasByteToShow(std::uint64_t word) {
  const std::uint64_t below32 = (word - kOnes * 32) & ~word & kHighs;
  const std::uint64_t del = word ^ (kOnes * 127);
  const std::uint64_t is127 = (del - kOnes) & ~del & kHighs;
  return (below32 | is127) != 0;
}

// Exactly width bytes of text at out: cut, or padded with blanks; each byte as ShownByte shows
// it (a list file is typed to callers by the BBS, so a stored control byte must not go out raw).
// Answers the end of what was put.
char* PutFixed(char* out, std::string_view text, std::size_t width) {
  const std::size_t keep = std::min(text.size(), width);
  // An empty view may hold no pointer at all, which memcpy may not be given even for 0 bytes.
  if (keep > 0) std::memcpy(out, text.data(), keep);
  std::size_t k = 0;
  for (; k + 8 <= keep; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, out + k, 8);
    if (HasByteToShow(word)) break;
  }
  for (; k < keep; ++k) out[k] = ShownByte(out[k]);
  std::memset(out + keep, ' ', width - keep);
  return out + width;
}

char* Put(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The eight flag characters of every value of the low byte of flags.
constexpr std::array<std::array<char, 8>, 256> kFlagTexts = [] {
  constexpr char kLetters[] = "BFVR3HZ4";
  std::array<std::array<char, 8>, 256> texts{};
  for (std::size_t v = 0; v < texts.size(); ++v)
    for (std::size_t bit = 0; bit < 8; ++bit) texts[v][bit] = (v >> bit) & 1 ? kLetters[bit] : '-';
  return texts;
}();

// The bytes of an entry's fields as AppendEntryFields describes them.
std::size_t EntryFieldsLength(const EntryFieldColours& colours) {
  return colours.name.size() + 30 + 2 + colours.phone.size() + entry::kNode1PhoneWidth + 2 + colours.speed.size() + 5 +
         2 + colours.flags.size() + 8;
}

// Writes exactly EntryFieldsLength(colours) bytes at p; answers their end.
char* PutEntryFields(char* p, const EntryFieldColours& colours, std::string_view name, std::string_view phone,
                     std::int32_t maxBaud, std::int16_t flags) {
  p = Put(p, colours.name);
  p = PutFixed(p, name, 30);
  p = Put(p, "  ");
  p = Put(p, colours.phone);
  p = PutFixed(p, phone, entry::kNode1PhoneWidth);
  p = Put(p, "  ");
  p = Put(p, colours.speed);
  // The last five characters of five blanks and the number.
  char speed[16] = {' ', ' ', ' ', ' ', ' '};
  const char* const end = std::to_chars(speed + 5, speed + sizeof speed, maxBaud).ptr;
  p = Put(p, std::string_view(end - 5, 5));
  p = Put(p, "  ");
  p = Put(p, colours.flags);
  const auto& letters = kFlagTexts[static_cast<std::uint8_t>(flags & 0xFF)];
  return Put(p, std::string_view(letters.data(), letters.size()));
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
  const std::size_t at = out.size();
  out.resize(at + EntryFieldsLength(colours));
  PutEntryFields(out.data() + at, colours, name, phone, maxBaud, flags);
}

std::string FlagLetters(std::int16_t flags) {
  const auto& letters = kFlagTexts[static_cast<std::uint8_t>(flags & 0xFF)];
  return std::string(letters.data(), letters.size());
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
  // The fields the lines show, one entry for each record, and the index, taken under the lock: a
  // kill or an add on another node never pairs one version of the data with another's index. The
  // fields are gathered in file order, from the list's image (or as BRELK.DAT is read into it,
  // while each block is still in the processor's cache), because the lines come in name order,
  // which is no order in memory: made from this table, no line waits on main memory. The lock is
  // held only while these are taken: writing the list waits for no node.
  struct LineFields {
    char name[entry::kBbsNameWidth];
    char phone[entry::kNode1PhoneWidth];
    std::int32_t maxBaud;
    std::int16_t flags;
  };
  std::vector<LineFields> fields;
  std::vector<std::int16_t> order;
  data.WithDataLock([&](const DataFileLock&) {
    // List files are written outside the lock by design (it is held only for this read), so
    // another node may be between its create and its rename right now: here it is the pid rule
    // alone that keeps a live node's temporary. A pid since reused by an unrelated program only
    // keeps a file longer.
    if (!listPath.empty()) data.files().RemoveStaleTemporaries(listPath);
    fields.reserve(static_cast<std::size_t>(std::max<std::int64_t>(data.RecordCount(), 0)));
    data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
      LineFields& f = fields.emplace_back();
      std::memcpy(f.name, rec.data() + entry::kBbsNameOffset, sizeof f.name);
      std::memcpy(f.phone, rec.data() + entry::kNode1PhoneOffset, sizeof f.phone);
      f.maxBaud = codec::GetInt32(rec, entry::kMaxBaudOffset);
      f.flags = codec::GetInt16(rec, entry::kFlagsOffset);
    });
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(fields.size(), kMaxEntries));
    order = LoadIndex(data.files(), ListIndexFileName(sortOrder), count);
  });

  const ListColours& c = ColoursOf(kind);
  const EntryFieldColours colours{c.white, c.magenta, c.green, c.red};
  const std::size_t lineLength = EntryFieldsLength(colours) + kCrLf.size();
  std::string out;
  out.reserve(2048 + order.size() * lineLength);
  AppendHead(out, c);
  // Every entry line has the same length, so the lines are written in place.
  std::size_t at = out.size();
  out.resize(at + order.size() * lineLength);
  for (std::size_t k = 0; k < order.size(); ++k) {
    // A few lines ahead, the entry's fields are fetched while this line is made.
    constexpr std::size_t kAhead = 8;
    if (k + kAhead < order.size()) __builtin_prefetch(&fields[static_cast<std::size_t>(order[k + kAhead] - 1)]);
    const LineFields& f = fields[static_cast<std::size_t>(order[k] - 1)];
    char* p = PutEntryFields(out.data() + at, colours, std::string_view(f.name, sizeof f.name),
                             std::string_view(f.phone, sizeof f.phone), f.maxBaud, f.flags);
    Put(p, kCrLf);
    at += lineLength;
  }
  AppendTail(out, c, pauseCode);
  return out;
}

void WriteListFile(BbsDataFile& data, const std::string& path, ListKind kind, int sortOrder,
                   std::string_view pauseCode) {
  data.files().ReplaceWhole(path, ListFileBytes(data, kind, sortOrder, pauseCode, path));
}

}  // namespace brelk
