// The sections of syncterm.lst and the names they get. What SyncTERM's reader does with the bytes
// written here, and why each rule below holds:
//   - A section is a line "[name]": the last "]" of the line ends the name, so "[" and "]" inside
//     a name are kept; sections whose names match without regard to case are one (the first).
//   - A key line is "key=value" up to the first "=" or ":"; the value loses the white space at
//     both ends and is cut at the first 0xFF byte; only a line starting with ";" is a comment
//     ("#" is not), so a value may hold ";", "#", "=" and ":".
//   - Lines are read up to 2047 bytes; every line here is far shorter.
//   - Names are matched by their parts around "|" when SyncTERM edits or deletes an entry, so a
//     "|" in a name would reach another entry's section: it is written as the CP437 box line
//     0xB3, which looks the same.
#include "browse/dialing_directory.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "database/address_text.h"

namespace brelk {

namespace {

struct Section {
  std::string name;    // before it is made unique
  std::string folded;  // the name in the case SyncTERM compares names in
  std::string host;
  std::string_view type;
  std::uint16_t port = 0;
  std::string comment;
};

// The name cut to the bytes SyncTERM keeps, with room left for a suffix.
std::string Cut(std::string_view name, std::size_t room) {
  std::string out(name.substr(0, std::min(name.size(), room)));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<Section> SectionOf(const BbsEntry& e) {
  const std::optional<InternetAddress> a = AddressForChecks(e);
  if (!a) return std::nullopt;
  Section s;
  s.name = SyncTermText(e.bbsName);
  for (char& c : s.name)
    if (c == '|') c = '\xB3';
  s.name = Cut(s.name, kSyncTermNameMax);
  if (s.name.empty()) s.name = "Entry " + std::to_string(e.entryId);
  s.host = a->host;
  // Telnet first: every BBS answers it without an account, while SSH and rlogin logins need the
  // caller's user name, which a dialing directory made for many callers cannot hold.
  if (a->telnetPort != 0) {
    s.type = kSyncTermTelnet;
    s.port = a->telnetPort;
  } else if (a->sshPort != 0) {
    s.type = kSyncTermSsh;
    s.port = a->sshPort;
  } else {
    s.type = kSyncTermRlogin;
    s.port = a->rloginPort;
  }
  for (const std::string* line : {&e.comment1, &e.comment2, &e.comment3}) {
    if (!HasText(*line)) continue;
    s.comment = SyncTermText(*line);
    if (!s.comment.empty()) break;
  }
  s.folded = LowerAscii(s.name);
  return s;
}

// SyncTERM's own layout of a key line: a tab, the key padded to 15, "=".
void AppendKey(std::string& out, std::string_view key, std::string_view value) {
  out += '\t';
  out += key;
  out.append(key.size() < 15 ? 15 - key.size() : 0, ' ');
  out += '=';
  out += value;
  out += '\n';
}

}  // namespace

std::string SyncTermText(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    out += b == 0xFF ? ' ' : ShownByte(c);
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string SyncTermListBytesFrom(const std::function<bool(BbsEntry&)>& next) {
  std::vector<Section> sections;
  BbsEntry e;
  while (next(e))
    if (std::optional<Section> s = SectionOf(e)) sections.push_back(std::move(*s));

  // Every name as it stands is kept for the first entry that has it, so a later entry's suffix
  // never takes the name of one that comes after it ("Owl", "OWL", "Owl (2)": "OWL (3)").
  std::unordered_set<std::string> wanted, taken{"syncterm-system-cache"};
  wanted.reserve(sections.size());
  taken.reserve(sections.size() + 1);
  for (const Section& s : sections) wanted.insert(s.folded);
  std::string out;
  out.reserve(sections.size() * 120);
  for (Section& s : sections) {
    std::string name = s.name, folded = s.folded;
    for (int n = 2; taken.contains(folded); ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      name = Cut(s.name, kSyncTermNameMax - suffix.size()) + suffix;
      folded = LowerAscii(name);
      if (wanted.contains(folded)) folded = s.folded;  // someone else's: try the next number
    }
    taken.insert(std::move(folded));
    if (!out.empty()) out += '\n';
    out += '[';
    out += name;
    out += "]\n";
    AppendKey(out, "Address", s.host);
    AppendKey(out, "Port", std::to_string(s.port));
    AppendKey(out, "ConnectionType", s.type);
    if (!s.comment.empty()) AppendKey(out, "Comment", s.comment);
  }
  return out;
}

std::string SyncTermListBytes(std::span<const BbsEntry> entries) {
  std::size_t i = 0;
  return SyncTermListBytesFrom([&](BbsEntry& e) {
    if (i == entries.size()) return false;
    e = entries[i++];
    return true;
  });
}

}  // namespace brelk
