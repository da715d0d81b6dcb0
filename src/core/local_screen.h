// The 80 x 25 local text screen: character and attribute bytes in the PC text-mode layout, a
// cursor, and the block operations (clear and one-line scroll of a window). It is memory only;
// a ScreenPresenter (platform/screen_presenter.h) shows it on a console where there is one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelk {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class LocalScreen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  // Columns and rows are 1-based; positions outside the screen are ignored or read as blank.
  Cell At(int col, int row) const;
  void Put(int col, int row, std::uint8_t ch, std::uint8_t attr);
  // Writes text from col on one row, cut at the right edge.
  void PutText(int col, int row, std::string_view text, std::uint8_t attr);

  void SetCursor(int col, int row);
  int CursorCol() const { return cursorCol_; }
  int CursorRow() const { return cursorRow_; }
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursorVisible_; }

  // Fills the window (inclusive, 1-based, clipped to the screen) with blanks in attr.
  void ClearWindow(int left, int top, int right, int bottom, std::uint8_t attr);
  // Moves the window's rows up by one; the bottom row becomes blanks in attr.
  void ScrollUp(int left, int top, int right, int bottom, std::uint8_t attr);

  // The characters of one row (80 bytes), for tests and the presenter.
  std::string RowText(int row) const;
  // Counts changes, so a presenter can tell whether anything needs drawing.
  std::uint64_t Generation() const { return generation_; }

 private:
  std::array<Cell, kCols * kRows> cells_{};
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = true;
  std::uint64_t generation_ = 0;
};

}  // namespace brelk
