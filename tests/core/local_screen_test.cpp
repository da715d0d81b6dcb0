// The local screen's cell memory: clipping at the edges, window clear and scroll that leave the
// rest of the screen alone, and the cursor kept on the screen.
#include "core/local_screen.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

// Fills every cell with a letter per row so a test can see which cells moved.
void FillRows(LocalScreen& s) {
  for (int r = 1; r <= LocalScreen::kRows; ++r)
    for (int c = 1; c <= LocalScreen::kCols; ++c) s.Put(c, r, static_cast<std::uint8_t>('A' + r - 1), 7);
}

TEST(LocalScreen, PositionsOffTheScreenAreIgnoredAndReadBlank) {
  LocalScreen s;
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}}) {
    s.Put(c, r, 'X', 0x4F);
    EXPECT_EQ(s.At(c, r), Cell{}) << c << "," << r;
  }
  for (int r = 1; r <= LocalScreen::kRows; ++r) EXPECT_EQ(s.RowText(r), std::string(80, ' '));
  EXPECT_EQ(s.RowText(26), std::string(80, ' '));
  s.Put(80, 25, 'Z', 0x1E);
  EXPECT_EQ(s.At(80, 25), (Cell{'Z', 0x1E}));
}

TEST(LocalScreen, PutTextIsCutAtTheRightEdge) {
  LocalScreen s;
  s.PutText(78, 3, "abcdef", 0x70);
  EXPECT_EQ(s.RowText(3).substr(77), "abc");
  EXPECT_EQ(s.RowText(4), std::string(80, ' '));  // nothing wraps
  EXPECT_EQ(s.At(78, 3).attr, 0x70);
}

TEST(LocalScreen, ClearWindowIsClippedAndLeavesTheRest) {
  LocalScreen s;
  FillRows(s);
  s.ClearWindow(75, 24, 200, 99, 0x17);
  EXPECT_EQ(s.RowText(24), std::string(74, 'X') + "      ");
  EXPECT_EQ(s.At(75, 25), (Cell{' ', 0x17}));
  EXPECT_EQ(s.At(74, 25), (Cell{'Y', 7}));
  EXPECT_EQ(s.RowText(23), std::string(80, 'W'));
}

TEST(LocalScreen, ScrollMovesTheWindowRowsOnly) {
  LocalScreen s;
  FillRows(s);
  s.ScrollUp(1, 1, 80, 23, 0x1F);
  EXPECT_EQ(s.RowText(1), std::string(80, 'B'));
  EXPECT_EQ(s.RowText(22), std::string(80, 'W'));
  EXPECT_EQ(s.RowText(23), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 23).attr, 0x1F);
  EXPECT_EQ(s.RowText(24), std::string(80, 'X'));

  // A narrower window leaves the columns beside it.
  s.ScrollUp(10, 5, 20, 7, 7);
  EXPECT_EQ(s.At(10, 5).ch, 'G');
  EXPECT_EQ(s.At(9, 5).ch, 'F');
  EXPECT_EQ(s.At(21, 7).ch, 'H');
  EXPECT_EQ(s.At(20, 7).ch, ' ');

  s.ScrollUp(50, 10, 40, 12, 7);  // an empty window changes nothing
  EXPECT_EQ(s.At(45, 10).ch, 'K');
}

TEST(LocalScreen, CursorStaysOnTheScreenAndChangesAreCounted) {
  LocalScreen s;
  const auto before = s.Generation();
  s.SetCursor(0, 30);
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_EQ(s.CursorRow(), 25);
  s.SetCursor(99, -1);
  EXPECT_EQ(s.CursorCol(), 80);
  EXPECT_EQ(s.CursorRow(), 1);
  s.SetCursorVisible(false);
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_GT(s.Generation(), before);
  const auto afterCursor = s.Generation();
  s.Put(0, 0, 'x', 7);  // off the screen: nothing changed
  EXPECT_EQ(s.Generation(), afterCursor);
}

}  // namespace
}  // namespace brelk
