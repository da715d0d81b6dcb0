// The local ANSI interpreter: a table-driven parser that draws the caller's byte stream into the
// local screen's window, so the sysop sees what an ANSI caller sees.
//
// States and transitions follow Paul Williams' DEC ANSI parser diagram (vt100.net/emu/
// dec_ansi_parser), cut down to ground, escape and csi_param. Where this parser departs from it:
//  - There is no csi_entry: the "[" that leaves escape does its entry work (numbers preset to 1,
//    nothing stored), and csi_intermediate, csi_ignore, the esc_dispatch, DCS, OSC and SOS/PM/APC
//    states do not exist.
//  - There are no "anywhere" transitions: CAN, SUB and ESC do not abort a sequence.
//  - In escape, any byte but "[" drops the ESC and is handled in ground.
//  - In csi_param every byte but a digit or ";" is a final. The known finals (CUP, CUU, CUD, CUF,
//    CUB, ED, EL, SGR, DSR and the SCO save/restore) act; any other byte, private markers and C0
//    controls included, ends the sequence and is handled in ground, so it shows as text.
//  - A number that is already past 198 when another digit comes abandons the sequence, and that
//    digit is handled in ground. Only the first ten numbers are kept. An empty number (";;" or a
//    leading ";") stores nothing, so the numbers after it move up a place.
//  - In ground only BS, HT, LF, FF and CR act; 22 and 25 are ignored; every other byte, the bell
//    and the other C0 controls included, is drawn as its CP437 glyph. FF clears the window in
//    attribute 3. Bytes 0x80-0xFF (8-bit CSI among them) are glyphs.
//  - Writing in the last column moves to the next line at once, as the PC BIOS teletype does.
#include "terminal/ansi_interpreter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "core/colour.h"

namespace brelk {

namespace {

using State = AnsiInterpreter::State;

enum class Action : std::uint8_t {
  kDraw,            // glyph at the cursor in the current attribute
  kIgnore,
  kEscape,          // ESC
  kFormFeed,        // FF: attribute 3, clear the window
  kCarriageReturn,  // CR
  kLineFeed,        // LF, scrolling at the bottom
  kBackspace,       // BS: left one and blank the cell
  kTab,             // HT: to the next multiple of 8, at most the right edge
  kCsiEntry,        // ESC [
  kGroundAgain,     // drop what came before and handle the byte in ground
  kParamDigit,
  kParamSeparator,  // ;
  kCsiDispatch,     // a final byte
};

struct Transition {
  Action action;
  State next;
};

constexpr std::size_t kStates = 3;
using TransitionTable = std::array<std::array<Transition, 256>, kStates>;

constexpr TransitionTable BuildTransitions() {
  TransitionTable t{};
  auto& ground = t[static_cast<std::size_t>(State::kGround)];
  for (auto& row : ground) row = {Action::kDraw, State::kGround};
  ground[27] = {Action::kEscape, State::kEscape};
  ground[12] = {Action::kFormFeed, State::kGround};
  ground[13] = {Action::kCarriageReturn, State::kGround};
  ground[10] = {Action::kLineFeed, State::kGround};
  ground[8] = {Action::kBackspace, State::kGround};
  ground[9] = {Action::kTab, State::kGround};
  ground[22] = {Action::kIgnore, State::kGround};
  ground[25] = {Action::kIgnore, State::kGround};

  auto& escape = t[static_cast<std::size_t>(State::kEscape)];
  for (auto& row : escape) row = {Action::kGroundAgain, State::kGround};
  escape['['] = {Action::kCsiEntry, State::kCsiParam};

  auto& csi = t[static_cast<std::size_t>(State::kCsiParam)];
  for (auto& row : csi) row = {Action::kCsiDispatch, State::kGround};
  for (int d = '0'; d <= '9'; ++d) csi[static_cast<std::size_t>(d)] = {Action::kParamDigit, State::kCsiParam};
  csi[';'] = {Action::kParamSeparator, State::kCsiParam};
  return t;
}

constexpr TransitionTable kTransitions = BuildTransitions();

enum class Final : std::uint8_t {
  kEndAndDraw,  // not a final this interpreter knows: the byte is shown as text
  kCursorPosition,
  kCursorUp,
  kCursorDown,
  kCursorForward,
  kCursorBack,
  kSaveCursor,
  kRestoreCursor,
  kEraseDisplay,
  kEraseLine,
  kGraphicRendition,
  kStatusReport,
};

struct FinalRow {
  Final op;
  bool storesNumber;  // the number being read is stored before the final acts
};

constexpr std::array<FinalRow, 256> BuildFinals() {
  std::array<FinalRow, 256> f{};
  for (auto& row : f) row = {Final::kEndAndDraw, false};
  f['H'] = {Final::kCursorPosition, true};    // CUP, ECMA-48 8.3.21
  f['f'] = {Final::kCursorPosition, true};    // HVP, ECMA-48 8.3.63, treated as CUP
  f['A'] = {Final::kCursorUp, true};          // CUU, ECMA-48 8.3.22
  f['B'] = {Final::kCursorDown, true};        // CUD, ECMA-48 8.3.19
  f['C'] = {Final::kCursorForward, true};     // CUF, ECMA-48 8.3.20
  f['D'] = {Final::kCursorBack, true};        // CUB, ECMA-48 8.3.18
  f['s'] = {Final::kSaveCursor, false};       // SCOSC (ANSI.SYS)
  f['u'] = {Final::kRestoreCursor, false};    // SCORC (ANSI.SYS)
  f['J'] = {Final::kEraseDisplay, false};     // ED, any number clears the window (ANSI.SYS 2J)
  f['K'] = {Final::kEraseLine, false};        // EL 0, ECMA-48 8.3.41
  f['m'] = {Final::kGraphicRendition, true};  // SGR, ECMA-48 8.3.117
  f['n'] = {Final::kStatusReport, false};     // DSR, ECMA-48 8.3.35: no reply is sent
  return f;
}

constexpr std::array<FinalRow, 256> kFinals = BuildFinals();


}  // namespace

void AnsiInterpreter::Reset() {
  state_ = State::kGround;
  attr_ = 7;
  col_ = savedCol_ = kLeft;
  row_ = savedRow_ = kTop;
  params_.fill(1);
  stored_ = 0;
  number_ = 0;
  digitsSeen_ = false;
}

void AnsiInterpreter::Feed(std::string_view bytes) {
  for (char c : bytes) Step(static_cast<std::uint8_t>(c));
  screen_.SetCursor(col_, row_);
}

void AnsiInterpreter::MoveTo(Pos at) {
  col_ = std::clamp(at.col, kLeft, kRight);
  row_ = std::clamp(at.row, kTop, kBottom);
}

void AnsiInterpreter::Step(std::uint8_t b) {
  const Transition& t = kTransitions[static_cast<std::size_t>(state_)][b];
  state_ = t.next;
  switch (t.action) {
    case Action::kDraw: Draw(b); break;
    case Action::kIgnore: break;
    case Action::kEscape: break;
    case Action::kFormFeed:
      attr_ = 3;
      ClearWindow();
      break;
    case Action::kCarriageReturn: col_ = kLeft; break;
    case Action::kLineFeed: LineFeed(); break;
    case Action::kBackspace:
      if (col_ > kLeft) screen_.Put(--col_, row_, ' ', static_cast<std::uint8_t>(attr_));
      break;
    case Action::kTab: col_ = std::min(col_ / 8 * 8 + 8, kRight); break;
    case Action::kCsiEntry: StartSequence(); break;
    case Action::kGroundAgain: Step(b); break;  // state_ is ground now
    case Action::kParamDigit:
      if (number_ > kNumberLimit) {
        state_ = State::kGround;
        Step(b);
      } else {
        number_ = number_ * 10 + (b - '0');
        digitsSeen_ = true;
      }
      break;
    case Action::kParamSeparator: StoreNumber(); break;
    case Action::kCsiDispatch: Dispatch(b); break;
  }
  // Whatever the caller sends, the cursor stays in the window: rows 24 and 25 are the status
  // bar's, and the screen's cells end at column 80.
  assert(col_ >= kLeft && col_ <= kRight && row_ >= kTop && row_ <= kBottom);
}

void AnsiInterpreter::Draw(std::uint8_t b) {
  screen_.Put(col_, row_, b, static_cast<std::uint8_t>(attr_));
  if (++col_ > kRight) {
    col_ = kLeft;
    LineFeed();
  }
}

void AnsiInterpreter::StartSequence() {
  params_.fill(1);
  stored_ = 0;
  number_ = 0;
  digitsSeen_ = false;
}

void AnsiInterpreter::StoreNumber() {
  if (digitsSeen_ && stored_ < kMaxParams) params_[static_cast<std::size_t>(++stored_)] = number_;
  number_ = 0;
  digitsSeen_ = false;
}

int AnsiInterpreter::Param(int index, bool zeroReadsAsOne) const {
  // Slots not stored keep their preset 1; positions and counts read a 0 as 1.
  const int value = index >= 1 && index <= kMaxParams ? params_[static_cast<std::size_t>(index)] : 1;
  return zeroReadsAsOne && value == 0 ? 1 : value;
}

void AnsiInterpreter::Dispatch(std::uint8_t final) {
  const FinalRow& row = kFinals[final];
  if (row.storesNumber) StoreNumber();
  switch (row.op) {
    case Final::kEndAndDraw: Step(final); break;  // state_ is ground now
    case Final::kCursorPosition:
      row_ = std::min(Param(1, true) + kTop - 1, kBottom);
      col_ = std::min(Param(2, true) + kLeft - 1, kRight);
      break;
    case Final::kCursorUp: row_ = std::max(row_ - Param(1, true), kTop); break;
    case Final::kCursorDown: row_ = std::min(row_ + Param(1, true), kBottom); break;
    case Final::kCursorForward: col_ = std::min(col_ + Param(1, true), kRight); break;
    case Final::kCursorBack: col_ = std::max(col_ - Param(1, true), kLeft); break;
    case Final::kSaveCursor:
      savedCol_ = col_;
      savedRow_ = row_;
      break;
    case Final::kRestoreCursor:
      col_ = savedCol_;
      row_ = savedRow_;
      break;
    case Final::kEraseDisplay: ClearWindow(); break;
    case Final::kEraseLine:
      for (int c = col_; c <= kRight; ++c) screen_.Put(c, row_, ' ', static_cast<std::uint8_t>(attr_));
      break;
    case Final::kGraphicRendition: SelectGraphicRendition(); break;
    case Final::kStatusReport: break;
  }
}

void AnsiInterpreter::SelectGraphicRendition() {
  if (stored_ == 0) {  // ESC [ m means ESC [ 0 m
    params_[1] = 0;
    stored_ = 1;
  }
  for (int i = 1; i <= stored_; ++i) {
    const int n = Param(i, false);
    if (n == 0) {
      attr_ = 7;
    } else if (n == 1) {
      attr_ |= 0x08;
    } else if (n == 5) {
      attr_ |= 0x80;
    } else if (n == 7) {  // reverse: bright and blink stay, foreground and background swap
      attr_ = static_cast<std::uint16_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) | ((attr_ & 0x70) >> 4));
    } else if (n >= 30 && n <= 37) {
      attr_ = static_cast<std::uint16_t>((attr_ & ~0x07) | AnsiToPc(n - 30));
    } else if (n >= 40 && n <= 47) {
      attr_ = static_cast<std::uint16_t>((attr_ & ~0x70) | (AnsiToPc(n - 40) << 4));
    }
  }
}

void AnsiInterpreter::LineFeed() {
  if (row_ < kBottom) {
    ++row_;
  } else {
    screen_.ScrollUp(kLeft, kTop, kRight, kBottom, static_cast<std::uint8_t>(attr_));
  }
}

void AnsiInterpreter::ClearWindow() {
  screen_.ClearWindow(kLeft, kTop, kRight, kBottom, static_cast<std::uint8_t>(attr_));
  col_ = kLeft;
  row_ = kTop;
}

}  // namespace brelk
