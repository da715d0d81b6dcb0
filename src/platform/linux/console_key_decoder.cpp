// Escape-sequence tables for the console keyboard. References: xterm's ctlseqs ("PC-Style
// Function Keys", modifier parameter 1 + Shift 1 + Alt 2 + Ctrl 4), the Linux console's
// ESC [ [ A..E for F1-F5, rxvt's ~ $ ^ @ finals; PC scan codes from the IBM AT BIOS tables.
#include "platform/linux/console_key_decoder.h"

#include <array>

#include "core/cp437.h"
#include "core/utf8.h"

namespace brelk {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// An extended key and its scan codes plain, with Shift, with Ctrl and with Alt.
struct ExtendedKey {
  std::uint8_t plain, shift, ctrl, alt;
};

enum KeyId { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
             kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kKeyCount };

constexpr std::array<ExtendedKey, kKeyCount> kExtended = {{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151}, {72, 72, 141, 152}, {73, 73, 132, 153}, {75, 75, 115, 155},
    {77, 77, 116, 157}, {79, 79, 117, 159}, {80, 80, 145, 160}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
}};

// Modifier bits as xterm counts them, after subtracting 1 from the parameter.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

LocalKey Extended(KeyId id, int modifiers) {
  const ExtendedKey& k = kExtended[id];
  if (modifiers & kAlt) return LocalKey{0, k.alt, true};
  if (modifiers & kCtrl) return LocalKey{0, k.ctrl, false};
  if (modifiers & kShift) return LocalKey{0, k.shift, false};
  return LocalKey{0, k.plain, false};
}

// The Alt form of an extended key already decoded.
LocalKey WithAlt(LocalKey key) {
  for (const ExtendedKey& k : kExtended)
    if (key.scan == k.plain || key.scan == k.shift || key.scan == k.ctrl || key.scan == k.alt)
      return LocalKey{0, k.alt, true};
  return key;
}

// Finals that name a key by letter: CSI A-D, H, F (and with SS3 also P-S).
std::optional<KeyId> LetterKey(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return std::nullopt;
  }
}

// CSI n ~ (VT220 editing keypad and function keys).
std::optional<KeyId> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return std::nullopt;
  }
}

// The parameters of a CSI or SS3 sequence, read from its third byte: the first two numbers
// (each held below 10000), the count of ';' seen, and where the final byte is.
struct Parameters {
  int values[2] = {0, 0};
  int separators = 0;
  std::size_t final = 0;  // s.size() while the final byte has not come
  bool tooLong = false;   // drop it up to and with s[final]
};

Parameters ReadParameters(std::string_view s) {
  Parameters p;
  std::size_t i = 2;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (p.separators < 2 && p.values[p.separators] < 1000)
        p.values[p.separators] = p.values[p.separators] * 10 + (c - '0');
    } else if (c == ';') {
      ++p.separators;
    } else if (c >= 0x20 && c <= 0x3F) {
      continue;  // other parameter and intermediate bytes: read past them
    } else {
      break;
    }
    if (i > 32) {  // no key sequence is this long
      p.final = i;
      p.tooLong = true;
      return p;
    }
  }
  p.final = i;
  return p;
}

// The key a CSI (introducer '[') or SS3 ('O') sequence names by its final byte, with the xterm
// modifier parameter; nothing when it names no PC key.
std::optional<LocalKey> SequenceKey(char introducer, char final, const Parameters& p) {
  int mods = p.separators >= 1 && p.values[1] > 1 ? p.values[1] - 1 : 0;
  std::optional<KeyId> id;
  if (introducer == 'O') {
    if (final == 'M') return LocalKey{13, 0, false};  // keypad Enter in application mode
    // SS3 carries a modifier as its only parameter on some terminals (ESC O 5 P).
    if (p.separators == 0 && p.values[0] > 1) mods = p.values[0] - 1;
    id = LetterKey(final);
  } else if (final == '~' || final == '$' || final == '^' || final == '@') {
    id = TildeKey(p.values[0]);
    if (final == '$') mods |= kShift;
    if (final == '^') mods |= kCtrl;
    if (final == '@') mods |= kCtrl | kShift;
  } else if (final == 'Z') {
    return LocalKey{0, 15, false};  // Shift-Tab
  } else {
    id = LetterKey(final);
  }
  if (!id) return std::nullopt;
  return Extended(*id, mods);
}

// An ordinary byte as the PC keyboard gives it.
LocalKey Ordinary(std::uint8_t b) {
  if (b == 127) b = 8;  // Backspace
  return LocalKey{b, 0, false};
}

}  // namespace

std::uint8_t AltScanCode(std::uint8_t ascii) {
  // Letters by the PC keyboard's rows: QWERTYUIOP 16-25, ASDFGHJKL 30-38, ZXCVBNM 44-50.
  static constexpr std::array<std::uint8_t, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  // a to z only: the console runs under the sysop's locale, where isalpha() may accept bytes
  // above 127 that have no place in the table.
  if (ascii >= 'a' && ascii <= 'z') return kLetters[static_cast<std::size_t>(ascii - 'a')];
  if (ascii >= 'A' && ascii <= 'Z') return kLetters[static_cast<std::size_t>(ascii - 'A')];
  if (ascii >= '1' && ascii <= '9') return static_cast<std::uint8_t>(120 + (ascii - '1'));
  switch (ascii) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 8: case 127: return 14;  // Backspace
    case 13: return 28;           // Enter
    case 9: return 165;           // Tab
    case kEsc: return 1;
    default: return 0;
  }
}

std::optional<LocalKey> ConsoleKeyDecoder::Next(bool flush) {
  if (!spelled_.empty()) {
    const auto b = static_cast<std::uint8_t>(spelled_.front());
    spelled_.erase(0, 1);
    return LocalKey{b, 0, false};
  }
  while (!buffer_.empty()) {
    LocalKey key;
    std::size_t used = 0;
    const Parse p = Decode(flush, key, used);
    if (p == Parse::kNeedMore) return std::nullopt;
    buffer_.erase(0, used);
    if (p == Parse::kKey) return key;
  }
  return std::nullopt;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::Decode(bool flush, LocalKey& key, std::size_t& used) {
  const auto b = static_cast<std::uint8_t>(buffer_[0]);
  if (b == kEsc) return DecodeEscape(flush, key, used);
  if (b >= 0x80 && utf8_) return DecodeUtf8(flush, key, used);
  used = 1;
  key = Ordinary(b);
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeEscape(bool flush, LocalKey& key, std::size_t& used) const {
  const std::string_view s = buffer_;
  if (s.size() == 1) {
    if (!flush) return Parse::kNeedMore;
    used = 1;
    key = LocalKey{kEsc, 0, false};
    return Parse::kKey;
  }
  if (s[1] == '[' || s[1] == 'O') return DecodeSequence(s, flush, key, used);
  if (s[1] == static_cast<char>(kEsc)) return DecodeAltPrefix(s, flush, key, used);
  return DecodeAltKey(s, key, used);
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeSequence(std::string_view s, bool flush, LocalKey& key,
                                                           std::size_t& used) {
  // CSI or SS3: parameters, then one final byte. Cut short by a flush, ESC [ and ESC O were
  // Alt-[ and Alt-O.
  const char introducer = s[1];
  if (introducer == '[' && s.size() > 2 && s[2] == '[') return DecodeLinuxFunctionKey(s, flush, key, used);
  const Parameters p = ReadParameters(s);
  if (p.tooLong) {
    used = p.final + 1;
    return Parse::kDropped;
  }
  if (p.final >= s.size()) {
    if (!flush) return Parse::kNeedMore;
    if (s.size() == 2) {
      used = 2;
      key = LocalKey{0, AltScanCode(static_cast<std::uint8_t>(introducer)), true};
      return Parse::kKey;
    }
    used = s.size();
    return Parse::kDropped;
  }
  used = p.final + 1;
  const std::optional<LocalKey> named = SequenceKey(introducer, s[p.final], p);
  if (!named) return Parse::kDropped;
  key = *named;
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeLinuxFunctionKey(std::string_view s, bool flush, LocalKey& key,
                                                                   std::size_t& used) {
  // Linux console F1-F5: ESC [ [ A .. E.
  if (s.size() < 4) return flush ? (used = s.size(), Parse::kDropped) : Parse::kNeedMore;
  used = 4;
  const char f = s[3];
  if (f < 'A' || f > 'E') return Parse::kDropped;
  key = Extended(static_cast<KeyId>(kF1 + (f - 'A')), 0);
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeAltPrefix(std::string_view s, bool flush, LocalKey& key,
                                                            std::size_t& used) {
  // ESC ESC [ ... : a terminal that sends Alt as an ESC prefix, in front of a key sequence.
  if (s.size() == 2) {
    if (!flush) return Parse::kNeedMore;
    used = 2;
    key = LocalKey{0, AltScanCode(kEsc), true};
    return Parse::kKey;
  }
  if (s[2] != '[' && s[2] != 'O') return DecodeAltKey(s, key, used);  // Alt-Escape, then a key
  LocalKey innerKey;
  std::size_t innerUsed = 0;
  const Parse p = DecodeSequence(s.substr(1), flush, innerKey, innerUsed);
  if (p == Parse::kNeedMore) return p;
  used = innerUsed + 1;
  if (p == Parse::kDropped) return p;
  key = WithAlt(innerKey);
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeAltKey(std::string_view s, LocalKey& key, std::size_t& used) {
  // ESC followed by a key: Alt with that key.
  used = 2;
  const std::uint8_t scan = AltScanCode(static_cast<std::uint8_t>(s[1]));
  if (scan == 0) return Parse::kDropped;
  key = LocalKey{0, scan, true};
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeUtf8(bool flush, LocalKey& key, std::size_t& used) {
  const utf8::Decoded d = utf8::DecodeOne(buffer_);
  if (d.step == utf8::Step::kNeedMore) {
    if (!flush) return Parse::kNeedMore;
    used = buffer_.size();
    return Parse::kDropped;
  }
  used = d.used;
  if (d.step == utf8::Step::kMalformed) return Parse::kDropped;
  const cp437::Spelling spelling = cp437::SpellingOf(d.cp);
  if (spelling.length == 0) return Parse::kDropped;
  key = LocalKey{static_cast<std::uint8_t>(spelling.bytes[0]), 0, false};
  spelled_.assign(spelling.View().substr(1));  // the ellipsis's other two dots, as keys of their own
  return Parse::kKey;
}

}  // namespace brelk
