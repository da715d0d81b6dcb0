// The command-tail grammar as a table of tails.
#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

struct Case {
  const char* raw;
  const char* tail;
  int node;
  char option;
};

// The letters that combine after "/": S, T, U and D, each once, S and T not together; any other
// run of letters is read by its first letter alone, as before the letters combined.
TEST(ParseCommandTail, OptionLetters) {
  struct Letters {
    const char* raw;
    bool config, standardIo, rawTelnet, utf8, detect;
  };
  const Letters cases[] = {
      {"3", false, false, false, false, false},
      {"3/S", false, true, false, false, false},
      {"3/t", false, false, true, false, false},
      {"3/SU", false, true, false, true, false},
      {"3/us", false, true, false, true, false},
      {"3/TU", false, false, true, true, false},
      {"3/U", false, false, false, true, false},
      {"3/SD", false, true, false, false, true},
      {"3/d", false, false, false, false, true},
      {"3/DTU", false, false, true, true, true},
      {"3/SU extra", false, true, false, true, false},  // the letters end at the blank
      {"3/S UD", false, true, false, false, false},
      {"2/C", true, false, false, false, false},
      {"/cu", true, false, false, false, false},  // the first letter decides C
      {"2/UC", false, false, false, false, false},
      {"2/X", false, false, false, false, false},
      {"3/SETUP", false, true, false, false, false},  // not a set: S alone, as before
      {"3/TS", false, false, true, false, false},
      {"3/ST", false, true, false, false, false},
      {"3/SS", false, true, false, false, false},
      {"3/UU", false, false, false, false, false},
      {"3/SUX", false, true, false, false, false},
      {"3/S1U", false, true, false, false, false},
      {"5//U", false, false, false, false, false},
      // W attaches a console to a running call: no call options, whatever follows it.
      {"3/W", false, false, false, false, false},
      {"3/WSU", false, false, false, false, false},
  };
  for (const Letters& c : cases) {
    SCOPED_TRACE(c.raw);
    const CommandLine line = ParseCommandTail(c.raw);
    EXPECT_EQ(line.Configuration(), c.config);
    EXPECT_EQ(line.standardIo, c.standardIo);
    EXPECT_EQ(line.rawTelnet, c.rawTelnet);
    EXPECT_EQ(line.utf8, c.utf8);
    EXPECT_EQ(line.detectCharset, c.detect);
  }
}

TEST(ParseCommandTail, Table) {
  const Case cases[] = {
      {"", "", 0, 0},
      {"   ", "", 0, 0},
      {"3", "3", 3, 0},
      {"  12  ", "12  ", 12, 0},  // trailing blanks stay part of the tail
      {"/c", "/C", 0, 'C'},
      {"/C", "/C", 0, 'C'},
      {"2/C", "2/C", 2, 'C'},
      {"2 /C", "2 /C", 2, 'C'},
      {"2/c extra", "2/C EXTRA", 2, 'C'},
      {"2/X", "2/X", 2, 'X'},
      {"3/s", "3/S", 3, 'S'},
      {"7/t", "7/T", 7, 'T'},
      {"3/w", "3/W", 3, 'W'},
      {"3/WU", "3/WU", 3, 'W'},
      {"3/UW", "3/UW", 3, 'U'},
      {"4/", "4/", 4, 0},  // "/" last: no letter
      {"5//C", "5//C", 5, '/'},
      {"x", "X", 0, 0},
      {"0", "0", 0, 0},
      {"2.5", "2.5", 2, 0},  // a half goes to the even neighbour
      {"3.5/c", "3.5/C", 4, 'C'},
      {"2.6", "2.6", 3, 0},
      {"-3", "-3", -3, 0},
      {"node1", "NODE1", 0, 0},
      {"1/ C", "1/ C", 1, ' '},
      {"99999999999", "99999999999", 2147483647, 0},
      {"\xe4/c", "\xe4/C", 0, 'C'},  // only a to z change case
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandTail(c.raw);
    EXPECT_EQ(line.tail, c.tail) << '"' << c.raw << '"';
    EXPECT_EQ(line.nodeNumber, c.node) << '"' << c.raw << '"';
    EXPECT_EQ(line.optionLetter, c.option) << '"' << c.raw << '"';
    EXPECT_EQ(line.Empty(), std::string(c.tail).empty());
  }
}

}  // namespace
}  // namespace brelk
