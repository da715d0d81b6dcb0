// The well-formed UTF-8 byte sequences (Unicode 15, table 3-7), the caller's byte-at-a-time
// decoder built on them, and whole texts read the same way.
#include "core/utf8.h"

namespace brelk::utf8 {

namespace {
// The range the second byte may take after a lead byte; later bytes are always 80..BF.
struct Lead {
  std::size_t length;
  std::uint8_t low, high;
};

Lead LeadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlong three-byte forms
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlong four-byte forms
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing past U+10FFFF
  return {0, 0, 0};
}
}  // namespace

Decoded DecodeOne(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Step::kChar, 1, lead};
  const Lead l = LeadOf(lead);
  if (l.length == 0) return {Step::kMalformed, 1, 0};
  char32_t cp = lead & (0x7Fu >> l.length);
  for (std::size_t i = 1; i < l.length; ++i) {
    if (i >= bytes.size()) return {Step::kNeedMore, 0, 0};
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    const std::uint8_t low = i == 1 ? l.low : 0x80, high = i == 1 ? l.high : 0xBF;
    if (c < low || c > high) return {Step::kMalformed, i, 0};
    cp = cp << 6 | (c & 0x3Fu);
  }
  return {Step::kChar, l.length, cp};
}

cp437::Spelling Cp437Decoder::Feed(std::uint8_t b) {
  if (held_ == 0 && b < 0x80) return cp437::Spelling{{static_cast<char>(b)}, 1};
  bytes_[held_++] = static_cast<char>(b);
  const Decoded d = DecodeOne(std::string_view(bytes_, held_));
  if (d.step == Step::kNeedMore) return {};
  if (d.step == Step::kChar) {
    held_ = 0;
    return cp437::SpellingOf(d.cp);
  }
  // Everything held before b was a well-formed start, so only b can have broken it: the start
  // is dropped and b read again on its own.
  const bool alone = held_ == 1;
  held_ = 0;
  if (alone) return {};  // b itself starts no character
  return Feed(b);
}

std::optional<std::string> Cp437FromUtf8(std::string_view text, char missing) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded d = DecodeOne(text);
    if (d.step != Step::kChar) return std::nullopt;
    if (d.used == 1) {
      out += text.front();
    } else {
      const cp437::Spelling s = cp437::SpellingOf(d.cp);
      if (s.length == 0)
        out += missing;
      else
        out += s.View();
    }
    text.remove_prefix(d.used);
  }
  return out;
}

}  // namespace brelk::utf8
