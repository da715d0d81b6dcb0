// The failure lines of standard error: every byte outside printable ASCII escaped, the rest as
// it is.
#include "core/error_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brelk {
namespace {

TEST(PrintableAscii, EscapesEveryByteOutsidePrintableAscii) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"C:\\BBS\\DOOR.SYS ~ok", "C:\\BBS\\DOOR.SYS ~ok"},  // printable ASCII, backslashes included
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\r\n\t\x7f", "\\x0d\\x0a\\x09\\x7f"},
      {"\x80\x9b\xc9\xff", "\\x80\\x9b\\xc9\\xff"},  // CP437 bytes and the 8-bit CSI
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableAscii(c.in), c.out) << c.out;
}

TEST(WriteErrorLine, OnePrefixedLineWhateverTheText) {
  std::ostringstream errors;
  WriteErrorLine(errors, "ERROR: /bbs/\x1b]0;owned\x07/DOOR.SYS\nnot found");
  EXPECT_EQ(errors.str(), "brelk: ERROR: /bbs/\\x1b]0;owned\\x07/DOOR.SYS\\x0anot found\n");
}

}  // namespace
}  // namespace brelk
