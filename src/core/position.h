// A place on the 80 x 25 screen, column first as the screens name it, both counted from 1. Column
// 0 in a colour-printer position means "centred on the row".
#pragma once

namespace brelk {

struct Pos {
  int col = 1;
  int row = 1;
  bool operator==(const Pos&) const = default;
};

}  // namespace brelk
