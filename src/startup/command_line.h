// The command tail's grammar: "<node>" for a call, "<node>/<letters>" with option letters. The
// first letter after "/" is the option letter ("/C" configuration mode, "/S" caller on standard
// input and output, "/T" raw telnet, "/W" the sysop's console attached to that node's call); U (a
// UTF-8 caller) and D (detect the caller's character set) join S or T in any order ("3/SU",
// "3/DT", "3/U").
#pragma once

#include <string>
#include <string_view>

namespace brelk {

struct CommandLine {
  std::string tail;      // leading blanks removed, a-z upper-cased, trailing blanks kept
  int nodeNumber = 0;    // numeric value before "/" (or of the whole tail), nearest whole number
  char optionLetter = 0; // the character after the first "/", 0 when none
  // The call's options, from the letters right after "/".
  bool standardIo = false;  // S
  bool rawTelnet = false;   // T
  bool utf8 = false;        // U
  bool detectCharset = false;  // D
  bool Empty() const { return tail.empty(); }
  bool Configuration() const { return optionLetter == 'C'; }
};

CommandLine ParseCommandTail(std::string_view rawTail);

}  // namespace brelk
