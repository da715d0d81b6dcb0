// The caller's sequence states and the table of keys handed on. Which PC key a sequence names is
// core/key_sequences' table, shared with the sysop's console.
#include "terminal/caller_key_decoder.h"

#include <array>
#include <optional>

#include "platform/local_keyboard.h"
#include "terminal/key_reader.h"

namespace brelk {

namespace {

constexpr std::uint8_t kEsc = 0x1B, kDelete = 127;

// The keys a caller's sequence is handed on as, by the PC scan code its sequence names. The
// cursor keys keep the codes of ESC [ A..D whatever form the terminal sends them in (CSI, SS3 in
// application cursor mode, with Shift), so one key moves a form or a menu alike on every
// terminal. The editing keys arrive as the local keyboard's extended keys do (-scan code): the
// viewer reads those by value. Every other key (F1-F12, Ctrl and Alt forms, Shift-Tab) is
// swallowed: no screen takes it from a caller, and the sysop's F1-F6 are the sysop's alone.
struct HandedOn {
  std::uint8_t scan;
  int code;
};
constexpr std::array<HandedOn, 10> kHandedOn = {{
    {scan::kUp, key::kCallerUp},       {scan::kDown, key::kCallerDown}, {scan::kRight, key::kCallerRight},
    {scan::kLeft, key::kCallerLeft},   {scan::kHome, key::kHome},       {scan::kEnd, key::kEnd},
    {scan::kPgUp, key::kPgUp},         {scan::kPgDn, key::kPgDn},       {scan::kIns, key::kIns},
    {scan::kDel, key::kDel},
}};

// The code a sequence's key is handed on as; nothing for a key no screen takes from a caller.
std::optional<int> CallerKeyCode(const key_sequence::PcKey& key) {
  if (key.ascii != 0) return key.ascii;  // keypad Enter in application keypad mode is Enter
  if (key.alt) return std::nullopt;
  for (const HandedOn& h : kHandedOn)
    if (h.scan == key.scan) return h.code;
  return std::nullopt;
}

}  // namespace

void CallerKeyDecoder::Begin(State s) {
  state_ = s;
  parameters_ = {};
  intermediates_ = false;
  last_ = 0;
}

CallerStep CallerKeyDecoder::Feed(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      return Ordinary(b);
    case State::kEscape:
      if (b == '[') {
        Begin(State::kCsi);
        return {};
      }
      if (b == 'O') {
        Begin(State::kSs3);
        return {};
      }
      return Ordinary(b);
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxFunction:
      return InSequence(b);
  }
  return {};
}

CallerStep CallerKeyDecoder::Ordinary(std::uint8_t b) {
  if (b == kEsc) {
    state_ = State::kEscape;
    return {};
  }
  state_ = State::kGround;
  return {CallerStep::Kind::kByte, b == kDelete ? key::kBackspace : b};
}

CallerStep CallerKeyDecoder::InSequence(std::uint8_t b) {
  if (key_sequence::IsFinalByte(b) || (state_ == State::kCsi && key_sequence::EndsRxvtShiftKey(b, last_)))
    return Final(static_cast<char>(b));
  if (state_ != State::kLinuxFunction && key_sequence::IsParameterByte(b)) {
    parameters_.Add(static_cast<char>(b));
    last_ = b;
    return {};
  }
  if (state_ != State::kLinuxFunction && key_sequence::IsIntermediateByte(b)) {
    intermediates_ = true;
    return {};
  }
  return Ordinary(b);  // cut short
}

CallerStep CallerKeyDecoder::Final(char final) {
  const State was = state_;
  state_ = State::kGround;
  std::optional<key_sequence::PcKey> named;
  if (was == State::kLinuxFunction) {
    named = key_sequence::LinuxFunctionKey(final);
  } else if (was == State::kCsi && final == '[' && last_ == 0 && !intermediates_) {
    // Nothing between ESC [ and this '[': the Linux console's function keys.
    state_ = State::kLinuxFunction;
    return {};
  } else if (!intermediates_) {
    named = key_sequence::SequenceKey(was == State::kSs3 ? 'O' : '[', final, parameters_);
  }
  const std::optional<int> code = named ? CallerKeyCode(*named) : std::nullopt;
  if (!code) return {CallerStep::Kind::kSwallowed, 0};
  return {CallerStep::Kind::kKey, *code};
}

}  // namespace brelk
