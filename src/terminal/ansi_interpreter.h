// The local ANSI interpreter: draws the caller's byte stream on the local screen's window
// (columns 1-80, rows 1-23). Rows 24 and 25 belong to the status bar and are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/local_screen.h"

namespace brelk {

class AnsiInterpreter {
 public:
  static constexpr int kLeft = 1, kTop = 1, kRight = 80, kBottom = 23;

  explicit AnsiInterpreter(LocalScreen& screen) : screen_(screen) {}

  // Attribute 7, text state, cursor and saved cursor at the top-left.
  void Reset();
  // Feeds bytes in order, then moves the screen's cursor to the interpreter's cursor.
  void Feed(std::string_view bytes);

  int Column() const { return col_; }
  int Row() const { return row_; }
  std::uint16_t Attribute() const { return attr_; }
  // Sets the current attribute ("set the local colours to ...").
  void SetAttribute(std::uint16_t attr) { attr_ = attr; }
  // Moves the interpreter's cursor, limited to the window.
  void MoveTo(int col, int row);

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsiParam };
  static constexpr int kMaxParams = 10;

  void Ground(std::uint8_t b);
  void Escape(std::uint8_t b);
  void CsiParam(std::uint8_t b);
  void StoreNumber();
  int Param(int index) const;  // 1-based stored number, its preset 1 when not given
  void Dispatch(std::uint8_t final);
  void SelectGraphicRendition();
  void LineFeed();
  void ClearWindow();

  LocalScreen& screen_;
  State state_ = State::kGround;
  int col_ = kLeft, row_ = kTop;
  int savedCol_ = kLeft, savedRow_ = kTop;
  std::uint16_t attr_ = 7;
  std::array<int, kMaxParams + 1> params_{};
  int stored_ = 0;
  int number_ = 0;
  bool digitsSeen_ = false;
};

}  // namespace brelk
