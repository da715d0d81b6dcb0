// The caller's bytes as keys, one byte at a time: each escape sequence a terminal sends for a
// cursor, editing or function key is read whole and gives one key code or nothing, so no part of
// it is ever typed; every other byte is an ordinary key, with Backspace's 127 taken as 8.
#pragma once

#include <cstdint>

#include "core/key_sequences.h"

namespace brelk {

// What one byte of the caller's gives.
struct CallerStep {
  enum class Kind {
    kHeld,       // part of a sequence not yet whole
    kByte,       // an ordinary key: code is its byte
    kKey,        // a whole sequence that names a key the screens take: code is its key code
    kSwallowed,  // a whole sequence that names nothing the screens take
  };
  Kind kind = Kind::kHeld;
  int code = 0;
};

// The grammar is ECMA-48's (DEC's parser diagram, as xterm's ctlseqs sums it up):
//   CSI  ESC [, parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final byte 0x40-0x7E
//   SS3  ESC O and a final byte; the parameter bytes of a modifier (ESC O 5 P) are taken as in CSI
// with the Linux console's F1-F5, ESC [ [ A..E, as one more form. Where it departs from that:
//   - ESC then any byte but [ or O drops the ESC and the byte is an ordinary key, as the door has
//     always read it (ESC x is x); ESC ESC holds one ESC.
//   - A byte that fits no class in a sequence (a control, 127, or 128-255, which a UTF-8 caller's
//     text reaches the reader as) ends it unread and is an ordinary key of its own, so a caller
//     is never held in a sequence by a key a terminal would not send there: Enter is Enter.
//     An ESC there starts a new sequence.
//   - rxvt's '$' after a digit ends a sequence (its Shift forms of the editing keys).
//   - Nothing bounds a sequence's length: it holds two numbers however long it runs.
class CallerKeyDecoder {
 public:
  CallerStep Feed(std::uint8_t b);
  // Bytes of an unfinished sequence are held.
  bool Holding() const { return state_ != State::kGround; }
  // Only an ESC is held: the caller's Esc key, or a sequence whose next byte is on its way.
  bool HoldingEscapeAlone() const { return state_ == State::kEscape; }
  // Forgets what is held.
  void Reset() { state_ = State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  CallerStep Ordinary(std::uint8_t b);
  CallerStep InSequence(std::uint8_t b);
  CallerStep Final(char final);
  void Begin(State s);

  State state_ = State::kGround;
  key_sequence::Parameters parameters_;
  bool intermediates_ = false;  // no key sequence has an intermediate byte
  std::uint8_t last_ = 0;       // the last parameter byte, 0 before the first (none is 0)
};

}  // namespace brelk
