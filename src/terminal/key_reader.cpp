// The key reader and the field editor: the caller's bytes and the sysop keyboards read as one
// stream, the caller's escape sequences and RIP "//x" buttons decoded, sysop function keys handed
// to the supervisor. Every wait flushes the caller's output first, so the caller sees the prompt.
#include "terminal/key_reader.h"

#include "core/text.h"
#include "core/tick_wait.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
// How long the reader waits for a byte sent in one go with the one before (the rest of a RIP
// button's "//x", the rest of an escape sequence after the caller's Esc in the chat): two ticks,
// about 110 ms, which covers a modem or a network round of a few bytes; ends as soon as it comes.
constexpr std::int32_t kFollowingByteTicks = 2;

// An ordinary key (a caller's byte or a sysop key's character) of the byte c.
bool IsByte(const InputKey& k, char c) { return !k.Extended() && k.ascii == static_cast<std::uint8_t>(c); }

bool IsSysopFunctionKey(int code) {
  return code == key::kF1 || code == key::kF2 || code == key::kF3 || code == key::kF4 || code == key::kF6;
}
}  // namespace

std::optional<InputKey> KeyReader::PollInput() {
  terminal_.TimeCheck();
  Platform& p = terminal_.platform();
  // Alt keys are the supervisor's hot keys. One that came in after the idle checks of this wait
  // looked (between KeyAvailable's checks and this read) is handed to them now rather than lost;
  // without a supervisor it is dropped rather than read as an ordinary key.
  if (p.keyboards.KeyWaiting() && p.keyboards.AltHeld()) {
    if (SupervisionHooks* hooks = terminal_.Hooks()) hooks->IdleChecks();
  }
  if (p.keyboards.KeyWaiting()) {
    const std::optional<InputKey> k = p.keyboards.ReadSourcedKey();
    if (k && !k->alt) return k;
  }
  if (p.link.ByteReceived()) return InputKey{KeySource::kCaller, p.link.ReadByte(), 0, false};
  return std::nullopt;
}

InputKey KeyReader::ReadInput() {
  for (;;) {
    WaitForInput();
    if (const std::optional<InputKey> k = PollInput()) return *k;
  }
}

std::string KeyReader::PollKey() {
  const std::optional<InputKey> k = PollInput();
  if (!k) return std::string();
  if (k->Extended()) return std::string{'\0', static_cast<char>(k->scan)};
  return std::string(1, static_cast<char>(k->ascii));
}

bool KeyReader::KeyAvailable() {
  if (SupervisionHooks* hooks = terminal_.Hooks()) hooks->IdleChecks();
  Platform& p = terminal_.platform();
  return p.keyboards.KeyWaiting() || p.link.ByteReceived();
}

void KeyReader::WaitForInput() {
  terminal_.Flush();
  if (SupervisionHooks* hooks = terminal_.Hooks()) {
    hooks->IdleWait();
    return;
  }
  while (!KeyAvailable()) terminal_.platform().multitasker.ReleaseTimeSlice();
}

void KeyReader::RipPause() {
  Platform& p = terminal_.platform();
  WaitTicksUnless(p.clock, p.multitasker, kFollowingByteTicks,
                  [&] { return p.keyboards.KeyWaiting() || p.link.ByteReceived(); });
}

int KeyReader::GetKey(KeyCase keyCase) {
  // While a caller's sequence is held its next byte is looked for at once; a look that finds
  // nothing goes back to the idle wait, so a caller who sends a lone ESC and hangs up is still
  // noticed by the carrier and inactivity checks.
  bool lookAtOnce = false;
  for (;;) {
    if (!lookAtOnce) WaitForInput();
    std::optional<InputKey> k = PollInput();
    lookAtOnce = k.has_value() && callerKeys_.Holding();
    if (!k || IsByte(*k, '\x01') || IsByte(*k, '\xff')) continue;

    // A RIP button is looked for where a "/" would be an ordinary key: not inside a sequence.
    if (IsByte(*k, '/') && caller_.rip && (!callerKeys_.Holding() || callerKeys_.HoldingEscapeAlone())) {
      RipPause();
      const std::optional<InputKey> k2 = PollInput();
      if (k2 && IsByte(*k2, '/')) {
        RipPause();
        k = PollInput();
        if (k && IsByte(*k, 'A')) k->ascii = key::kCtrlC;
        else if (k && IsByte(*k, 'R')) k->ascii = key::kCtrlR;
        else if (k && IsByte(*k, 'S')) k->ascii = key::kCtrlZ;
        if (!k) continue;
      }
      // Anything else after a single "/" is dropped and the "/" stands.
    }

    int result = 0;
    if (k->Extended()) {
      result = -static_cast<int>(k->scan);
      // Only a sysop keyboard reaches the sysop keys; a caller's F1-F6 never come this far.
      if (IsSysopFunctionKey(result)) {
        if (SupervisionHooks* hooks = terminal_.Hooks()) result = hooks->SysopFunctionKey(result);
      }
      return result;
    }
    if (k->FromSysop()) {
      // The console has read the sysop's sequences already; an Esc of the sysop's is no key here
      // and starts none of the caller's.
      if (k->ascii == key::kEsc) continue;
      result = k->ascii;
    } else {
      const CallerStep step = callerKeys_.Feed(k->ascii);
      lookAtOnce = callerKeys_.Holding();
      if (step.kind == CallerStep::Kind::kKey) return step.code;  // never upper-cased
      if (step.kind != CallerStep::Kind::kByte) continue;
      result = step.code;
    }
    return keyCase == KeyCase::kUpper ? static_cast<std::uint8_t>(UpperAscii(static_cast<char>(result))) : result;
  }
}

std::optional<int> KeyReader::PollCallerKey() {
  Platform& p = terminal_.platform();
  CallerLink& link = p.link;
  for (;;) {
    if (!link.ByteReceived()) {
      if (!callerKeys_.HoldingEscapeAlone()) return std::nullopt;
      // A terminal sends a key's whole sequence in one go: an Esc nothing follows is the Esc key.
      if (!WaitTicksUnless(p.clock, p.multitasker, kFollowingByteTicks, [&] { return link.ByteReceived(); })) {
        callerKeys_.Reset();
        return key::kEsc;
      }
    }
    const CallerStep step = callerKeys_.Feed(link.ReadByte());
    if (step.kind == CallerStep::Kind::kByte || step.kind == CallerStep::Kind::kKey) return step.code;
  }
}

bool KeyReader::AcceptsAccents() const { return terminal_.Charset() == CallerCharset::kUtf8; }

std::string KeyReader::EditField(std::string_view label, std::string& value, int maxLen, Pos at, PcColour fg,
                                 FieldExit& exit) {
  const int row = at.row;
  const int fieldCol = at.col + static_cast<int>(label.size());
  auto length = [&value] { return static_cast<int>(value.size()); };

  terminal_.TerminalGotoXY(at);
  // The value may hold a control byte another program stored: it is drawn as "?" and kept, one
  // cell per byte, so the cursor and backspace still count in bytes.
  terminal_.TerminalWrite(terminal_.ColourSequence(fg, PcColour::kBlack) + std::string(label) +
                          terminal_.ColourSequence(PcColour::kBrightWhite, PcColour::kBlue) +
                          PadField(ShownText(value), maxLen));
  terminal_.TerminalGotoXY({fieldCol + length(), row});

  for (;;) {
    int k = GetKey(KeyCase::kAsTyped);
    if (k == key::kBackspace) {
      if (!value.empty()) {
        terminal_.TerminalGotoXY({fieldCol + length(), row});
        terminal_.TerminalRubOut(1);
        value.pop_back();
      }
    } else if ((k >= 32 && k <= 126) || (k >= 128 && k <= 254 && AcceptsAccents())) {
      const char c = static_cast<char>(k);
      if (length() < maxLen) {
        value += c;
        terminal_.TerminalGotoXY({fieldCol + length() - 1, row});
        terminal_.TerminalWrite(std::string_view(&c, 1));
      } else if (maxLen == 1) {
        // A one-character field takes a key at once, replacing what it held.
        value.assign(1, c);
        terminal_.TerminalGotoXY({fieldCol + length() - 1, row});
        terminal_.TerminalWrite(std::string_view(&c, 1));
        k = key::kEnter;
      }
    }
    if (key::IsUp(k)) exit = FieldExit::kUp;
    else if (key::IsDown(k)) exit = FieldExit::kDown;
    else if (k == key::kEnter) exit = FieldExit::kEnter;
    else if (k == key::kCtrlZ) exit = FieldExit::kCtrlZ;
    else if (k == key::kCtrlR) exit = FieldExit::kCtrlR;
    else if (k == key::kCtrlC) exit = FieldExit::kCtrlC;
    else continue;
    break;
  }

  terminal_.TerminalGotoXY({fieldCol, row});
  terminal_.TerminalWrite(terminal_.ColourSequence(fg, PcColour::kBlack) + PadField(ShownText(value), maxLen));
  return value;
}

}  // namespace brelk
