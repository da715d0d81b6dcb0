// The command tail as start-up reads it: leading blanks dropped, a-z upper-cased, then the node
// number before the first "/" and the option letter after it.
#include "startup/command_line.h"

#include "core/call_state.h"

namespace brelk {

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
  } else {
    line.nodeNumber = NumericValue(std::string_view(line.tail).substr(0, slash));
    if (slash + 1 < line.tail.size()) line.optionLetter = line.tail[slash + 1];
  }
  return line;
}

}  // namespace brelk
