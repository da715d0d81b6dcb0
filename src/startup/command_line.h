// The command tail's grammar: "<node>" for a call, "<node>/<letter>" with an option letter
// ("/C" configuration mode, "/S" caller on standard input and output, "/T" raw telnet, "/W" the
// sysop's console attached to that node's call).
#pragma once

#include <string>
#include <string_view>

namespace brelk {

struct CommandLine {
  std::string tail;      // leading blanks removed, a-z upper-cased, trailing blanks kept
  int nodeNumber = 0;    // numeric value before "/" (or of the whole tail), nearest whole number
  char optionLetter = 0; // the character after the first "/", 0 when none
  bool Empty() const { return tail.empty(); }
};

CommandLine ParseCommandTail(std::string_view rawTail);

}  // namespace brelk
