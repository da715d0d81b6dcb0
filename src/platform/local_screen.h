// The 80 x 25 local text screen: character and attribute bytes in the PC text-mode layout, a
// cursor, and the block operations (clear and one-line scroll of a window). It is memory only;
// a ScreenPresenter shows it on a console where there is one.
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

// Shows the local screen on a console. The memory screen needs none: NullPresenter.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  // force: draw now (before a wait or a pause); otherwise the presenter may skip a refresh
  // that comes sooner than its own interval.
  virtual void Present(const LocalScreen& screen, bool force) = 0;
  // Hands the console back in its normal state (for the shell) and takes it again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True when a console shows the screen to the sysop.
  virtual bool HasConsole() const = 0;
  // Sounds the console's bell (the start-up failure screens beep); nothing without a console.
  virtual void Beep() {}
};

class NullPresenter : public ScreenPresenter {
 public:
  void Present(const LocalScreen&, bool) override {}
  void Suspend() override {}
  void Resume() override {}
  bool HasConsole() const override { return false; }
};

}  // namespace brelk
