// The key reader and the field editor: the caller's bytes and the local keyboard read as one
// stream, ESC [ x sequences and RIP "//x" buttons decoded, sysop function keys handed to the
// supervisor. Every wait flushes the caller's output first, so the caller sees the prompt.
#include "terminal/key_reader.h"

#include "core/tick_wait.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
// How long RIP button detection waits for the next byte of "//x": two ticks, about 110 ms,
// which covers a modem or a network round of a few bytes; ends as soon as input arrives.
constexpr std::int32_t kRipPauseTicks = 2;

bool IsSysopFunctionKey(int code) {
  return code == key::kF1 || code == key::kF2 || code == key::kF3 || code == key::kF4 || code == key::kF6;
}
}  // namespace

std::string KeyReader::PollKey() {
  terminal_.TimeCheck();
  Platform& p = terminal_.platform();
  if (p.keyboard.KeyWaiting()) {
    const std::optional<LocalKey> k = p.keyboard.ReadKey();
    // Alt keys are the supervisor's hot keys, taken in its idle checks; one that gets this
    // far is dropped rather than read as an ordinary key.
    if (k && !k->alt) {
      if (k->ascii == 0) return std::string{'\0', static_cast<char>(k->scan)};
      return std::string(1, static_cast<char>(k->ascii));
    }
  }
  if (p.link.ByteReceived()) return std::string(1, static_cast<char>(p.link.ReadByte()));
  return std::string();
}

bool KeyReader::KeyAvailable() {
  if (SupervisionHooks* hooks = terminal_.Hooks()) hooks->IdleChecks();
  Platform& p = terminal_.platform();
  return p.keyboard.KeyWaiting() || p.link.ByteReceived();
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
  WaitTicksUnless(p.clock, p.multitasker, kRipPauseTicks,
                  [&] { return p.keyboard.KeyWaiting() || p.link.ByteReceived(); });
}

int KeyReader::GetKey(KeyCase keyCase) {
  bool escapePending = false;
  bool bracketSeen = false;
  // After a byte that leaves an escape sequence pending, the rest is looked for at once. When
  // nothing has come, the reader waits in the idle wait like any other wait: a caller who sends
  // a lone ESC and hangs up is still noticed by the carrier and inactivity checks.
  bool pollAtOnce = false;
  int result = 0;
  bool localExtended = false;
  for (;;) {
    if (!pollAtOnce) WaitForInput();
    std::string k = PollKey();
    const bool gotInput = !k.empty();

    if (k.size() == 1 && (k[0] == '\x01' || k[0] == '\xff')) {
      pollAtOnce = escapePending;
      continue;
    }
    if (k == "/" && caller_.rip) {
      RipPause();
      if (PollKey() == "/") {
        RipPause();
        const std::string k3 = PollKey();
        if (k3 == "A") k = "\x03";
        else if (k3 == "R") k = "\x12";
        else if (k3 == "S") k = "\x1a";
        else k = k3;
      }
      // Anything else after a single "/" is dropped and the "/" stands.
    }
    if (k.size() == 1) {
      const int b = static_cast<std::uint8_t>(k[0]);
      if (b == key::kEsc) {
        escapePending = true;
        k.clear();
      } else if (b == '[' && escapePending) {
        bracketSeen = true;
        k.clear();
      } else if (escapePending && bracketSeen) {
        result = -b;  // the final byte is never upper-cased
      } else {
        result = keyCase == KeyCase::kUpper ? static_cast<std::uint8_t>(UpperAscii(static_cast<char>(b))) : b;
      }
    } else if (k.size() == 2) {
      result = -static_cast<int>(static_cast<std::uint8_t>(k[1]));
      localExtended = true;
    }
    if (k.empty()) {
      pollAtOnce = escapePending && gotInput;
      continue;
    }
    break;
  }
  // Only the sysop's own keyboard reaches the sysop keys; the same codes from a caller's
  // sequence (ESC [ = is -61) are plain keys.
  if (localExtended && IsSysopFunctionKey(result)) {
    if (SupervisionHooks* hooks = terminal_.Hooks()) result = hooks->SysopFunctionKey(result);
  }
  return result;
}

bool KeyReader::AcceptsAccents() const { return terminal_.Charset() == CallerCharset::kUtf8; }

std::string KeyReader::EditField(std::string_view label, std::string& value, int maxLen, Pos at, PcColour fg,
                                 FieldExit& exit) {
  const int row = at.row;
  const int fieldCol = at.col + static_cast<int>(label.size());
  auto length = [&value] { return static_cast<int>(value.size()); };

  terminal_.TerminalGotoXY(at);
  terminal_.TerminalWrite(terminal_.ColourSequence(fg, PcColour::kBlack) + std::string(label) +
                          terminal_.ColourSequence(PcColour::kBrightWhite, PcColour::kBlue) + PadField(value, maxLen));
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
  terminal_.TerminalWrite(terminal_.ColourSequence(fg, PcColour::kBlack) + PadField(value, maxLen));
  return value;
}

}  // namespace brelk
