// The reader follows SyncTERM 1.x's path through xpdev: strListReadFile's lines (2048-byte
// buffer), truncnl, iniFastParseSections (sections, comments, the first of equal names),
// get_value and key_name (the separator, trimming, literals), clean_value (0xFF), parseEnum,
// parseUInteger and parseBool; then read_item's keys and defaults (conn_types_enum, conn_ports).
#include "admin/syncterm_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "browse/dialing_directory.h"
#include "core/cp437.h"
#include "core/text.h"

namespace brelk::admin {

namespace {

// INI_MAX_VALUE_LEN: get_value copies at most 1023 bytes of a value.
constexpr std::size_t kValueMax = 1023;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// C escapes as a literal value is read: \n \t \\ \" and the rest, \x with hex digits, \ with up
// to three octal digits; a backslash before anything else stands for that character.
std::string Unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    static constexpr std::pair<char, char> kSimple[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                       {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    const auto simple = std::find_if(std::begin(kSimple), std::end(kSimple), [&](const auto& e) { return e.first == c; });
    if (simple != std::end(kSimple)) {
      out += simple->second;
      continue;
    }
    if (c == 'x' && i + 1 < s.size() && HexDigit(s[i + 1]) >= 0) {
      unsigned value = 0;
      while (i + 1 < s.size() && HexDigit(s[i + 1]) >= 0) value = (value * 16 + static_cast<unsigned>(HexDigit(s[++i]))) & 0xFF;
      out += static_cast<char>(value);
    } else if (c >= '0' && c <= '7') {
      unsigned value = static_cast<unsigned>(c - '0');
      for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
        value = value * 8 + static_cast<unsigned>(s[++i] - '0');
      out += static_cast<char>(value & 0xFF);
    } else {
      out += c;
    }
  }
  return out;
}

// The keys read_item takes that matter here, each with the way its value is read: strings take
// the literal form, enums, numbers and truth values do not.
enum Key { kAddress, kComment, kConnectionType, kPort, kBeDumb, kKeyCount };
struct KeyRule {
  std::string_view name;
  bool literal;
};
constexpr std::array<KeyRule, kKeyCount> kKeys{
    {{"Address", true}, {"Comment", true}, {"ConnectionType", false}, {"Port", false}, {"BeDumb", false}}};

// The value one key line gives a key, or nothing when the line is not that key's.
std::optional<std::string> ValueFor(const KeyRule& rule, std::string_view line) {
  // The first of "=" and ":" separates; only after a ":" is a string read as a literal.
  const std::size_t equal = line.find('='), colon = line.find(':');
  if (equal == std::string_view::npos && colon == std::string_view::npos) return std::nullopt;
  const bool colonFirst = colon != std::string_view::npos && (equal == std::string_view::npos || colon < equal);
  const std::size_t sep = colonFirst ? colon : equal;
  const bool literal = rule.literal && colonFirst;
  std::string_view keyText = TrimRightSpace(line.substr(0, sep));
  const std::string key = literal ? Unescaped(keyText) : std::string(keyText);
  if (!EqualNoCase(key, rule.name)) return std::nullopt;
  std::string_view rest = SkipSpace(line.substr(sep + 1));
  std::string value;
  if (literal) {
    if (!rest.empty() && rest.front() == '"') {
      rest.remove_prefix(1);
      if (const std::size_t close = rest.rfind('"'); close != std::string_view::npos) rest = rest.substr(0, close);
    }
    value = Unescaped(rest);
  } else {
    value.assign(TrimRightSpace(rest));
  }
  if (value.size() > kValueMax) value.resize(kValueMax);
  if (const std::size_t ff = value.find('\xFF'); ff != std::string::npos) value.resize(ff);
  return value;
}

// SyncTERM's conn_types_enum; the numbers of the first seven are the same in every version.
constexpr std::string_view kTypeNames[] = {"Unknown", "RLogin", "RLoginReversed", "Telnet", "Raw", "SSH", "SSHNA",
                                           "Modem", "Serial", "NoRTS", "Shell", "MBBSGhost", "TelnetS", "MQTT"};
constexpr std::size_t kSsh = 5;

// Either string a prefix of the other, without regard to case (xpdev's partial_stricmp).
bool PrefixMatch(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  return EqualNoCase(a.substr(0, n), b.substr(0, n));
}

// The leading number as strtoul(value, NULL, 0) reads it: "0x" hex, a leading 0 octal, else
// decimal, after an optional "+". The digits read and what follows them.
struct LeadingNumber {
  bool any = false;
  std::uint64_t value = 0;
  std::string_view rest;
};
LeadingNumber ReadLeadingNumber(std::string_view s) {
  LeadingNumber n;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  unsigned base = 10;
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '0') {
    base = 8;
  }
  while (!s.empty()) {
    const int d = HexDigit(s.front());
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    n.any = true;
    n.value = std::min<std::uint64_t>(n.value * base + static_cast<unsigned>(d), 1u << 30);
    s.remove_prefix(1);
  }
  n.rest = s;
  return n;
}

// The first word of value, "true", "yes" or "on" in any case (xpdev's isTrue).
bool IsTrueWord(std::string_view value) {
  if (value.empty() || !((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z'))) return false;
  const std::string_view word = value.substr(0, value.find_first_of("; \t"));
  return EqualNoCase(word, "true") || EqualNoCase(word, "yes") || EqualNoCase(word, "on");
}

// ConnectionType as parseEnum reads it; nullopt for a word it would not recognise (and take
// SSH for).
std::optional<std::size_t> ConnectionTypeOf(std::string_view value) {
  const std::string_view word =
      value.substr(0, static_cast<std::size_t>(std::find_if(value.begin(), value.end(), IsSpace) - value.begin()));
  for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
    if (EqualNoCase(kTypeNames[i], word)) return i;
  for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
    if (PrefixMatch(kTypeNames[i], word)) return i;
  const LeadingNumber n = ReadLeadingNumber(word);
  if (!n.any || !n.rest.empty()) return std::nullopt;
  return std::min<std::size_t>(static_cast<std::size_t>(n.value), std::size(kTypeNames) - 1);
}

std::optional<SyncTermService> ServiceOf(std::size_t type) {
  switch (type) {
    case 1:
    case 2: return SyncTermService::kRlogin;
    case 3: return SyncTermService::kTelnet;
    case 5:
    case 6: return SyncTermService::kSsh;
    default: return std::nullopt;
  }
}

std::uint16_t DefaultPort(SyncTermService s) {
  switch (s) {
    case SyncTermService::kTelnet: return 23;
    case SyncTermService::kRlogin: return 513;
    case SyncTermService::kSsh: break;
  }
  return 22;
}

bool HasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
  });
}

// The keys found in a section, first line of each.
struct SectionKeys {
  std::array<std::optional<std::string>, kKeyCount> values;
  bool ended = false;  // an "!eof" line: the keys after it are not read
};

void Interpret(SyncTermSection& s, const SectionKeys& keys) {
  auto value = [&](Key k) -> std::string_view {
    return keys.values[k] ? std::string_view(*keys.values[k]) : std::string_view();
  };
  if (s.name.empty()) s.faults.push_back("the section has no name");
  if (HasControlBytes(s.name)) s.faults.push_back("its name holds control bytes (codes 1 to 31 and 127)");
  s.host.assign(value(kAddress));  // none: the import's "host or node1_phone is required"
  s.comment.assign(value(kComment));
  if (HasControlBytes(s.comment)) s.faults.push_back("its Comment holds control bytes (codes 1 to 31 and 127)");

  std::size_t type = kSsh;  // read_item's default when the key is missing or blank
  if (!value(kConnectionType).empty()) {
    const std::optional<std::size_t> read = ConnectionTypeOf(value(kConnectionType));
    if (!read) {
      s.faults.push_back("ConnectionType \"" + Shown(value(kConnectionType)) + "\" is not one SyncTERM knows");
      return;
    }
    type = *read;
  }
  if (const std::string_view dumb = value(kBeDumb); !dumb.empty()) {
    const LeadingNumber n = ReadLeadingNumber(dumb);
    if (IsTrueWord(dumb) || (n.any && n.value != 0)) type = 4;  // Raw
  }
  const std::optional<SyncTermService> service = ServiceOf(type);
  if (!service) {
    s.faults.push_back("ConnectionType " + std::string(kTypeNames[type]) +
                       " is not a service the list keeps (telnet, SSH or rlogin)");
    return;
  }
  s.service = *service;
  s.port = DefaultPort(*service);
  if (const std::string_view port = value(kPort); !port.empty()) {
    const LeadingNumber n = ReadLeadingNumber(port);
    const bool tail = n.rest.empty() || IsSpace(n.rest.front());
    if (IsTrueWord(port) || !n.any || !tail || n.value == 0 || n.value > 65535) {
      s.faults.push_back("Port \"" + Shown(port) + "\" is not a port from 1 to 65535");
      s.port = 0;
    } else {
      s.port = static_cast<std::uint16_t>(n.value);
    }
  }
}

}  // namespace

SyncTermList ReadSyncTermList(std::string_view bytes) {
  SyncTermList list;
  std::vector<SectionKeys> keys;
  std::unordered_map<std::string, std::size_t> firstLine;  // a name, case folded, and its line
  std::size_t lineNumber = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    ++lineNumber;
    const std::size_t end = bytes.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view line = bytes.substr(pos, next - pos);
    pos = next;
    const std::string where = "line " + std::to_string(lineNumber);
    if (line.size() > kSyncTermLineMax) {
      list.fileError = where + " is " + std::to_string(line.size()) + " bytes long; SyncTERM reads lines of at most " +
                       std::to_string(kSyncTermLineMax) + " bytes";
      break;
    }
    if (line.find('\0') != std::string_view::npos) {
      list.fileError = where + " holds a zero byte: this is not a text file";
      break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() >= 9 && EqualNoCase(line.substr(0, 9), "!include ")) {
      list.fileError = where + " is an !include directive, which would read other files into the list";
      break;
    }
    const std::string_view text = SkipSpace(line);
    if (!text.empty() && text.front() == '[') {
      const std::string_view inner = TrimRightSpace(text.substr(1));
      if (inner.empty() || inner.back() != ']') continue;  // not a section line: SyncTERM skips it
      const std::string_view name = inner.substr(0, inner.size() - 1);
      const auto [seen, fresh] = firstLine.emplace(LowerAscii(name), lineNumber);
      SyncTermSection s;
      s.line = lineNumber;
      s.name.assign(name.substr(0, std::min(name.size(), kSyncTermNameMax)));
      // Its keys are still read, so that whatever else is wrong with it is said as well.
      if (!fresh)
        s.faults.push_back("its name is that of the section of line " + std::to_string(seen->second) +
                           ", the only one SyncTERM reads");
      list.sections.push_back(std::move(s));
      keys.emplace_back();
      continue;
    }
    if (text.empty() || text.front() == ';' || list.sections.empty()) continue;  // the root section: defaults
    SectionKeys& k = keys.back();
    if (text.front() == '!' && EqualNoCase(TrimRightSpace(text), "!eof")) k.ended = true;
    if (k.ended) continue;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
      if (!k.values[i])
        if (std::optional<std::string> v = ValueFor(kKeys[i], text)) k.values[i] = std::move(v);
  }
  if (!list.fileError.empty()) {
    list.sections.clear();
    return list;
  }
  for (std::size_t i = 0; i < list.sections.size(); ++i) Interpret(list.sections[i], keys[i]);
  return list;
}

ImportResult ImportSyncTermList(BbsDataFile& data, std::string_view bytes, const ImportRules& rules, bool dryRun) {
  ImportRules withFills = rules;
  for (const auto& [name, text] : {std::pair{"location", kSyncTermLocation}, std::pair{"sysop", kSyncTermSysop},
                                   std::pair{"software", kSyncTermSoftware}, std::pair{"max_baud", kSyncTermMaxBaud}})
    withFills.columnDefaults.push_back({FindColumn(name), std::string(text)});
  return ImportRows(data, withFills, dryRun, [&](RowSink& sink) {
    const SyncTermList list = ReadSyncTermList(bytes);
    if (!list.fileError.empty()) return list.fileError;
    const Column* portColumn[] = {FindColumn("telnet_port"), FindColumn("ssh_port"), FindColumn("rlogin_port")};
    for (const SyncTermSection& s : list.sections) {
      const std::array<const Column*, 4> columns{FindColumn("bbs_name"), FindColumn("host"),
                                                 portColumn[static_cast<int>(s.service)], FindColumn("comment1")};
      // Texts are CP437 as SyncTERM shows them, UTF-8 as cells are; a control byte already
      // refused the section, and goes on as "?" so it is not refused twice.
      const std::array<std::string, 4> cells{cp437::ToUtf8(ShownText(s.name), false), cp437::ToUtf8(s.host, false),
                                             s.port == 0 || s.host.empty() ? std::string() : std::to_string(s.port),
                                             cp437::ToUtf8(ShownText(s.comment), false)};
      sink.Row(s.line, columns, cells, s.faults);
    }
    return std::string();
  });
}

}  // namespace brelk::admin
