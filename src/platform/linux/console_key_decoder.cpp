// The console keyboard's buffering: bytes held until a sequence is whole or the input goes quiet,
// the ESC prefixes that mean Alt, and UTF-8. Which key a sequence names is core/key_sequences'.
#include "platform/linux/console_key_decoder.h"

#include <array>

#include "core/cp437.h"
#include "core/key_sequences.h"
#include "core/utf8.h"

namespace brelk {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

LocalKey FromPc(const key_sequence::PcKey& k) { return LocalKey{k.ascii, k.scan, k.alt}; }

// The parameters of a CSI or SS3 sequence, read from its third byte, and where its final byte is.
struct Parameters {
  key_sequence::Parameters p;
  std::size_t final = 0;  // s.size() while the final byte has not come
  bool tooLong = false;   // drop it up to and with s[final]
};

Parameters ReadParameters(std::string_view s) {
  Parameters p;
  std::size_t i = 2;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (key_sequence::EndsRxvtShiftKey(c, static_cast<std::uint8_t>(s[i - 1]))) break;
    if (key_sequence::IsParameterByte(c)) {
      p.p.Add(s[i]);
    } else if (!key_sequence::IsIntermediateByte(c)) {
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
  const std::optional<key_sequence::PcKey> named = key_sequence::SequenceKey(introducer, s[p.final], p.p);
  if (!named) return Parse::kDropped;
  key = FromPc(*named);
  return Parse::kKey;
}

ConsoleKeyDecoder::Parse ConsoleKeyDecoder::DecodeLinuxFunctionKey(std::string_view s, bool flush, LocalKey& key,
                                                                   std::size_t& used) {
  // Linux console F1-F5: ESC [ [ A .. E.
  if (s.size() < 4) return flush ? (used = s.size(), Parse::kDropped) : Parse::kNeedMore;
  used = 4;
  const std::optional<key_sequence::PcKey> named = key_sequence::LinuxFunctionKey(s[3]);
  if (!named) return Parse::kDropped;
  key = FromPc(*named);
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
  key = FromPc(key_sequence::WithAlt(key_sequence::PcKey{innerKey.ascii, innerKey.scan, innerKey.alt}));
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
