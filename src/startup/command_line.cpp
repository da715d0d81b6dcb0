// The command tail as start-up reads it: leading blanks dropped, a-z upper-cased, then the node
// number before the first "/" and the option letters after it.
#include "startup/command_line.h"

#include "core/call_state.h"

namespace brelk {

namespace {

// The letters that may stand together after "/". A run of letters is read as a set only when
// each is one of these, none comes twice and S and T are not both there; any other run keeps
// the one-letter reading that tails had before the letters combined, so "3/SETUP" is still S
// alone and "3/TS" still T.
bool ReadAsSet(std::string_view letters) {
  bool seen[4] = {};
  for (const char c : letters) {
    const std::size_t i = c == 'S' ? 0 : c == 'T' ? 1 : c == 'U' ? 2 : c == 'D' ? 3 : 4;
    if (i == 4 || seen[i]) return false;
    seen[i] = true;
  }
  return !(seen[0] && seen[1]);
}

void SetOption(CommandLine& line, char c) {
  if (c == 'S') line.standardIo = true;
  if (c == 'T') line.rawTelnet = true;
  if (c == 'U') line.utf8 = true;
  if (c == 'D') line.detectCharset = true;
}

}  // namespace

CommandLine ParseCommandTail(std::string_view rawTail) {
  CommandLine line;
  const std::size_t first = rawTail.find_first_not_of(' ');
  if (first == std::string_view::npos) return line;
  line.tail.assign(rawTail.substr(first));
  for (char& c : line.tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::size_t slash = line.tail.find('/');
  if (slash == std::string::npos) {
    line.nodeNumber = NumericValue(line.tail);
    return line;
  }
  line.nodeNumber = NumericValue(std::string_view(line.tail).substr(0, slash));
  if (slash + 1 >= line.tail.size()) return line;
  line.optionLetter = line.tail[slash + 1];
  if (line.Configuration()) return line;

  const std::string_view after = std::string_view(line.tail).substr(slash + 1);
  std::size_t end = 0;
  while (end < after.size() && after[end] >= 'A' && after[end] <= 'Z') ++end;
  const std::string_view letters = after.substr(0, end);
  if (ReadAsSet(letters)) {
    for (const char c : letters) SetOption(line, c);
  } else if (line.optionLetter == 'S' || line.optionLetter == 'T') {
    SetOption(line, line.optionLetter);
  }
  return line;
}

}  // namespace brelk
