// The answer rules of each service and the filter that makes a peer's bytes safe to show.
#include "admin/probe_answer.h"

#include <algorithm>

namespace brelk::admin {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSshPrefix = "SSH-";
// RFC 4253 section 4.2: the identification line is at most 255 bytes, its CR LF included. A line
// that has run this long without ending is taken as it stands.
constexpr std::size_t kSshLineLimit = 255;

constexpr char kEsc = 0x1B;
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// Position just past the telnet command starting at bytes[i] (an IAC), or bytes.size() when the
// command is cut off by the end of what was read. IAC IAC, a data byte 255, is dropped with the
// command bytes: it is not printable ASCII either way.
std::size_t PastTelnetCommand(std::string_view bytes, std::size_t i) {
  if (i + 1 >= bytes.size()) return bytes.size();
  const auto command = static_cast<unsigned char>(bytes[i + 1]);
  if (command >= kWill && command <= kDont) return std::min(i + 3, bytes.size());
  if (command != kSb) return i + 2;
  for (std::size_t j = i + 2; j + 1 < bytes.size(); ++j) {
    if (static_cast<unsigned char>(bytes[j]) == kIac) {
      if (static_cast<unsigned char>(bytes[j + 1]) == kSe) return j + 2;
      ++j;  // IAC IAC inside the subnegotiation is a data byte
    }
  }
  return bytes.size();
}

// Position just past the escape sequence starting at bytes[i] (an ESC): a control sequence (ESC [,
// parameter and intermediate bytes, one final byte from 0x40 to 0x7E, ECMA-48 section 5.4) or ESC
// and one byte.
std::size_t PastEscape(std::string_view bytes, std::size_t i) {
  if (i + 1 >= bytes.size()) return bytes.size();
  if (bytes[i + 1] != '[') return i + 2;
  for (std::size_t j = i + 2; j < bytes.size(); ++j) {
    const auto b = static_cast<unsigned char>(bytes[j]);
    if (b >= 0x40 && b <= 0x7E) return j + 1;
    if (b < 0x20 || b > 0x3F) return j;  // not a sequence after all: the byte is read as text
  }
  return bytes.size();
}

}  // namespace

std::string_view ClientOpening(ProbeService service) {
  if (service == ProbeService::kRlogin) return "\0\0\0dumb/9600\0"sv;
  return {};
}

bool AnswerReader::Feed(std::string_view bytes) {
  if (decided_) return true;
  bytes_.append(bytes.substr(0, Room()));
  if (service_ != ProbeService::kSsh) {
    answered_ = decided_ = !bytes_.empty();
    return decided_;
  }
  // Lines before the identification are passed over as they end; they must not begin "SSH-".
  for (std::size_t end; (end = bytes_.find('\n', lineStart_)) != std::string::npos; lineStart_ = end + 1) {
    if (IdentificationStart() != std::string::npos) {
      answered_ = decided_ = true;
      return true;
    }
  }
  const bool identification = IdentificationStart() != std::string::npos;
  if (identification && bytes_.size() - lineStart_ >= kSshLineLimit) answered_ = decided_ = true;
  if (Room() == 0) {
    answered_ = identification;
    decided_ = true;
  }
  return decided_;
}

std::size_t AnswerReader::IdentificationStart() const {
  if (service_ != ProbeService::kSsh) return std::string::npos;
  return std::string_view(bytes_).substr(lineStart_).starts_with(kSshPrefix) ? lineStart_ : std::string::npos;
}

bool AnswerReader::Answered() const {
  if (decided_) return answered_;
  return service_ == ProbeService::kSsh ? IdentificationStart() != std::string::npos : !bytes_.empty();
}

std::string AnswerReader::ShownText() const {
  const std::size_t start = IdentificationStart();
  if (start == std::string::npos) return ShownAnswer(bytes_, service_ == ProbeService::kTelnet);
  std::string_view line = std::string_view(bytes_).substr(start, kSshLineLimit);
  line = line.substr(0, line.find('\n'));
  return ShownAnswer(line, false);
}

std::string ShownAnswer(std::string_view bytes, bool telnetCommands) {
  std::string shown;
  bool blank = false;  // a blank is owed before the next character shown
  for (std::size_t i = 0; i < bytes.size() && shown.size() < kShownAnswerLimit;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (telnetCommands && b == kIac) {
      i = PastTelnetCommand(bytes, i);
    } else if (b == kEsc) {
      i = PastEscape(bytes, i);
    } else if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\v' || b == '\f') {
      blank = !shown.empty();
      ++i;
    } else {
      if (b > 0x20 && b < 0x7F) {
        if (blank) {
          if (shown.size() + 1 >= kShownAnswerLimit) break;  // the cut falls on the blank
          shown += ' ';
          blank = false;
        }
        shown += static_cast<char>(b);
      }
      ++i;
    }
  }
  return shown;
}

}  // namespace brelk::admin
