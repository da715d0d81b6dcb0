// The drop-file reader. Only the lines up to the layout's last one are ever read, in chunks, so a
// huge or endless file costs no more than its first lines.
#include "startup/drop_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string>

#include "config/settings_codec.h"
#include "core/run_time_error.h"
#include "core/utf8.h"

namespace brelk {

namespace {

constexpr char kCtrlZ = '\x1a';

// Line n (from 1) of a layout.
const std::string& Line(const std::vector<std::string>& lines, int n) { return lines[static_cast<std::size_t>(n - 1)]; }

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// A name line (NameText) as CP437.
std::string Name(const std::vector<std::string>& lines, int n) { return NameText(Line(lines, n)); }

CallerRecord FromDorinfo(const std::vector<std::string>& l) {
  CallerRecord c;
  const std::string& port = Line(l, 4);
  c.comPort = port.empty() ? "" : port.substr(port.size() - 1);
  c.connectRate = Line(l, 5);
  c.userName = Name(l, 7) + " " + Name(l, 8);
  c.graphics = Line(l, 10) > "0" ? "1" : Line(l, 10);
  c.securityLevel = Line(l, 11);
  c.minutesLeft = Line(l, 12);
  return c;
}

CallerRecord FromDoorSys(const std::vector<std::string>& l) {
  CallerRecord c;
  const std::string& port = Line(l, 1);
  c.comPort = port.size() >= 4 ? port.substr(3, 1) : "";
  c.connectRate = Line(l, 2);
  c.userName = Name(l, 10);
  c.securityLevel = Line(l, 15);
  c.minutesLeft = Line(l, 19);
  const std::string& graphics = Line(l, 20);
  c.graphics = graphics == "GR" || graphics == "RIP" ? "1" : "";
  c.rip = graphics == "RIP";
  return c;
}

CallerRecord FromSfDoors(const std::vector<std::string>& l) {
  CallerRecord c;
  c.userName = Name(l, 2);
  c.connectRate = Line(l, 5);
  c.comPort = Line(l, 5) == "0" ? "COM0" : Line(l, 6);
  c.minutesLeft = Line(l, 7);
  c.graphics = Line(l, 10) == "TRUE" ? "1" : "";
  c.securityLevel = Line(l, 11);
  return c;
}

CallerRecord FromChainTxt(const std::vector<std::string>& l) {
  CallerRecord c;
  c.userName = Name(l, 2);
  c.securityLevel = Line(l, 11);
  c.graphics = Line(l, 14);
  c.minutesLeft = std::to_string(NumericValue(Line(l, 16)) / 60);
  c.connectRate = Line(l, 20);
  c.comPort = Line(l, 21);
  return c;
}

DropFileCaller FromDoor32(const std::vector<std::string>& l) {
  DropFileCaller d;
  CallerRecord& c = d.caller;
  // A comm type that is no number counts as 0, a local call, as every numeric field does.
  const std::int32_t commType = NumericValue(Line(l, 1));
  c.comPort = std::to_string(commType);
  c.connectRate = Line(l, 3);
  c.userName = IsBlank(Line(l, 7)) ? Name(l, 6) : Name(l, 7);
  c.securityLevel = Line(l, 8);
  c.minutesLeft = Line(l, 9);
  const std::int32_t emulation = NumericValue(Line(l, 10));
  c.graphics = emulation >= 1 && emulation <= 4 ? "1" : "0";
  c.rip = emulation == 3;
  if (commType == 1 || commType == 2) {
    // Only a plain number names a descriptor: a handle such as "abc" must not become 0, standard
    // input; the call is refused when its link opens.
    if (const std::optional<int> handle = Door32Handle(Line(l, 2))) {
      d.descriptor = *handle;
    } else {
      d.unusableError = err::kBadFileNameOrNumber;
      d.unusable = "line 2: handle \"" + Line(l, 2) + "\" is not a descriptor number (0 to 2147483647)";
    }
  } else if (commType != 0) {
    d.unusableError = err::kDeviceUnavailable;
    d.unusable = "line 1: comm type " + std::to_string(commType) + " is not 0 (local), 1 (serial) or 2 (telnet)";
  }
  return d;
}

}  // namespace

std::string NameText(std::string_view line) {
  // Pure ASCII reads the same either way. A CP437 name is seldom well-formed UTF-8 by chance:
  // each byte C2-F4 in it (line drawing, Greek and mathematical signs) would have to be followed
  // by just the right number of bytes 80-BF (accented letters, money signs, more line drawing).
  const bool high = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (high) {
    if (std::optional<std::string> cp437 = utf8::Cp437FromUtf8(line, '?')) return *std::move(cp437);
  }
  return std::string(line);
}

std::optional<int> Door32Handle(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(" \t");
  const std::string_view digits = line.substr(first, last - first + 1);
  long long value = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string BuildDropFilePath(std::string_view dropFilePath, std::string_view dropFileName, int node) {
  std::string name = FieldText(dropFileName);
  if (name.find('#') != std::string::npos) name = name.substr(0, 7) + std::to_string(node) + ".DEF";
  return FieldText(dropFilePath) + name;
}

DropFileType DropFileTypeOf(std::string_view path) {
  static constexpr std::array<std::pair<const char*, DropFileType>, 5> kTexts{{
      {"DORINFO", DropFileType::kDorinfo},
      {"DOOR.SYS", DropFileType::kDoorSys},
      {"SFDOOR", DropFileType::kSfDoors},
      {"CHAIN.TXT", DropFileType::kChainTxt},
      {"DOOR32.SYS", DropFileType::kDoor32},
  }};
  DropFileType type = DropFileType::kNone;
  for (const auto& [text, t] : kTexts) {
    if (path.find(text) != std::string_view::npos) type = t;
  }
  return type;
}

int LinesRead(DropFileType type) {
  switch (type) {
    case DropFileType::kDorinfo: return 12;
    case DropFileType::kDoorSys: return 20;
    case DropFileType::kSfDoors: return 11;
    case DropFileType::kChainTxt: return 30;
    case DropFileType::kDoor32: return 11;
    case DropFileType::kNone: break;
  }
  return 0;
}

void LineSplitter::EndLine() {
  lines_.push_back(std::move(line_));
  line_.clear();
  lineStarted_ = false;
}

void LineSplitter::Feed(std::string_view bytes) {
  for (char b : bytes) {
    if (Done()) return;
    if (b == kCtrlZ) {
      ended_ = true;
      return;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (b == '\n') continue;  // CR LF is one line end
    }
    if (b == '\r') {
      EndLine();
      afterCr_ = true;
    } else if (b == '\n') {
      EndLine();
    } else {
      lineStarted_ = true;
      if (line_.size() < kMaxLineLength) line_ += b;
    }
  }
}

std::vector<std::string> LineSplitter::Finish() {
  if (lineStarted_ && lines_.size() < wanted_) EndLine();
  ended_ = true;
  if (lines_.size() > wanted_) lines_.resize(wanted_);
  return std::move(lines_);
}

DropFileCaller CallerFromDropFile(DropFileType type, const std::vector<std::string>& lines) {
  DropFileCaller d;
  switch (type) {
    case DropFileType::kDorinfo: d.caller = FromDorinfo(lines); break;
    case DropFileType::kDoorSys: d.caller = FromDoorSys(lines); break;
    case DropFileType::kSfDoors: d.caller = FromSfDoors(lines); break;
    case DropFileType::kChainTxt: d.caller = FromChainTxt(lines); break;
    case DropFileType::kDoor32: d = FromDoor32(lines); break;
    case DropFileType::kNone: return d;
  }
  // A connect rate of 0 means a local call, whatever port the file names. In DOOR32.SYS the comm
  // type says whether the call is remote; many packages write 0 as the rate of a telnet call.
  if (LeadingNumber(d.caller.connectRate) == 0 && type != DropFileType::kDoor32) d.caller.comPort = "0";
  return d;
}

std::vector<std::string> DropFileLines(std::string_view text, std::size_t wanted) {
  LineSplitter splitter(wanted);
  splitter.Feed(text);
  std::vector<std::string> lines = splitter.Finish();
  if (lines.size() < wanted)
    throw RunTimeError(err::kInputPastEnd, "drop file ends at line " + std::to_string(lines.size()));
  return lines;
}

std::optional<std::string> FindFileAnyCase(FileSystem& files, const std::string& path) {
  if (files.Exists(GlobQuoted(path))) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string dir = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  if (name.empty()) return std::nullopt;

  // Each letter of the name as a class of both cases; then settle the letters one by one to the
  // case that still matches, which leaves the name of a file that exists.
  std::vector<std::string> parts;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      parts.push_back(std::string("[") + static_cast<char>(std::tolower(u)) + static_cast<char>(std::toupper(u)) + "]");
    } else {
      parts.push_back(GlobQuoted(std::string(1, c)));
    }
  }
  auto pattern = [&] {
    std::string p = GlobQuoted(dir);
    for (const std::string& part : parts) p += part;
    return p;
  };
  if (!files.Exists(pattern())) return std::nullopt;
  std::string found = dir;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto u = static_cast<unsigned char>(name[i]);
    if (std::isalpha(u)) {
      parts[i] = std::string(1, static_cast<char>(std::toupper(u)));
      if (!files.Exists(pattern())) parts[i] = std::string(1, static_cast<char>(std::tolower(u)));
    }
    found += parts[i].size() == 1 ? parts[i] : std::string(1, name[i]);
  }
  return found;
}

std::optional<DropFileCaller> ReadDropFile(FileSystem& files, const std::string& path) {
  const DropFileType type = DropFileTypeOf(path);
  if (type == DropFileType::kNone) return std::nullopt;
  const std::optional<std::string> found = FindFileAnyCase(files, path);
  if (!found) return std::nullopt;

  const auto wanted = static_cast<std::size_t>(LinesRead(type));
  LineSplitter splitter(wanted);
  auto file = files.Open(*found, OpenMode::kRead);
  std::array<std::uint8_t, 4096> chunk{};
  for (std::int64_t offset = 0; !splitter.Done();) {
    const std::size_t got = file->ReadAt(offset, chunk);
    if (got == 0) break;
    splitter.Feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), got));
    offset += static_cast<std::int64_t>(got);
  }
  std::vector<std::string> lines = splitter.Finish();
  if (lines.size() < wanted)
    throw RunTimeError(err::kInputPastEnd, *found + " ends at line " + std::to_string(lines.size()) + " of " +
                                               std::to_string(wanted));
  DropFileCaller d = CallerFromDropFile(type, lines);
  if (!d.unusable.empty()) d.unusable = *found + " " + d.unusable;
  return d;
}

}  // namespace brelk
