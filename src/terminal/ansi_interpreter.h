// The local ANSI interpreter: draws the caller's byte stream on the local screen's window
// (columns 1-80, rows 1-23). Rows 24 and 25 belong to the status bar and are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/local_screen.h"
#include "core/position.h"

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
  void MoveTo(Pos at);

  // The parser's states, after the DEC parser diagram (see ansi_interpreter.cpp).
  enum class State : std::uint8_t { kGround, kEscape, kCsiParam };
  State ParserState() const { return state_; }

 private:
  static constexpr int kMaxParams = 10;
  // A number that has grown past this abandons its sequence at the next digit.
  static constexpr int kNumberLimit = 198;

  void Step(std::uint8_t b);
  void Draw(std::uint8_t b);
  void StartSequence();
  void StoreNumber();
  int Param(int index, bool zeroReadsAsOne) const;
  void Dispatch(std::uint8_t final);
  void SelectGraphicRendition();
  void LineFeed();
  void ClearWindow();

  LocalScreen& screen_;
  State state_ = State::kGround;
  int col_ = kLeft, row_ = kTop;
  int savedCol_ = kLeft, savedRow_ = kTop;
  std::uint16_t attr_ = 7;
  std::array<int, kMaxParams + 1> params_{};  // stored numbers 1..10; slot 0 unused
  int stored_ = 0;
  int number_ = 0;
  bool digitsSeen_ = false;
};

}  // namespace brelk
