// The local screen's cell memory.
#include "core/local_screen.h"

#include <algorithm>

namespace brelk {
namespace {
bool OnScreen(int col, int row) {
  return col >= 1 && col <= LocalScreen::kCols && row >= 1 && row <= LocalScreen::kRows;
}
std::size_t Index(int col, int row) {
  return static_cast<std::size_t>((row - 1) * LocalScreen::kCols + (col - 1));
}
}  // namespace

Cell LocalScreen::At(int col, int row) const { return OnScreen(col, row) ? cells_[Index(col, row)] : Cell{}; }

void LocalScreen::Put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(col, row)) return;
  cells_[Index(col, row)] = Cell{ch, attr};
  ++generation_;
}

void LocalScreen::PutText(int col, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) Put(col++, row, static_cast<std::uint8_t>(c), attr);
}

void LocalScreen::SetCursor(int col, int row) {
  cursorCol_ = std::clamp(col, 1, kCols);
  cursorRow_ = std::clamp(row, 1, kRows);
  ++generation_;
}

void LocalScreen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  ++generation_;
}

void LocalScreen::ClearWindow(int left, int top, int right, int bottom, std::uint8_t attr) {
  left = std::max(left, 1), top = std::max(top, 1);
  right = std::min(right, kCols), bottom = std::min(bottom, kRows);
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) cells_[Index(col, row)] = Cell{' ', attr};
  ++generation_;
}

void LocalScreen::ScrollUp(int left, int top, int right, int bottom, std::uint8_t attr) {
  left = std::max(left, 1), top = std::max(top, 1);
  right = std::min(right, kCols), bottom = std::min(bottom, kRows);
  if (left > right || top > bottom) return;
  for (int row = top; row < bottom; ++row)
    for (int col = left; col <= right; ++col) cells_[Index(col, row)] = cells_[Index(col, row + 1)];
  for (int col = left; col <= right; ++col) cells_[Index(col, bottom)] = Cell{' ', attr};
  ++generation_;
}

std::string LocalScreen::RowText(int row) const {
  std::string text(kCols, ' ');
  if (row < 1 || row > kRows) return text;
  for (int col = 1; col <= kCols; ++col) text[static_cast<std::size_t>(col - 1)] = static_cast<char>(cells_[Index(col, row)].ch);
  return text;
}

}  // namespace brelk
