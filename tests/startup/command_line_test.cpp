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
