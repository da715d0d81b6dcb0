// The bytes a terminal sends for key presses, turned into PC keys: cursor and editing keys and
// F1-F12 as their scan codes (xterm, VT220, rxvt and Linux console sequences, with the xterm
// modifier parameter for Shift, Ctrl and Alt), ESC followed by a key as Alt with that key's PC Alt
// scan code, a lone ESC as 27, Backspace (127 or 8) as 8, and UTF-8 text back to code page 437
// (typographic punctuation as its typewriter form, the ellipsis as three keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_keyboard.h"

namespace brelk {

class ConsoleKeyDecoder {
 public:
  explicit ConsoleKeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next key, or nothing when the bytes held are none or the start of a longer sequence.
  // With flush set (no more bytes came for a while) such a start is taken as it stands: ESC
  // alone is the Escape key, ESC and one byte is Alt with that byte. Sequences that name no PC
  // key are dropped.
  std::optional<LocalKey> Next(bool flush);
  // True while bytes of an unfinished sequence are held.
  bool Incomplete() const { return !buffer_.empty(); }

 private:
  enum class Parse { kKey, kNeedMore, kDropped };
  Parse Decode(bool flush, LocalKey& key, std::size_t& used);
  Parse DecodeEscape(bool flush, LocalKey& key, std::size_t& used) const;
  // The forms after ESC, each given the bytes held from the ESC on.
  static Parse DecodeSequence(std::string_view s, bool flush, LocalKey& key, std::size_t& used);
  static Parse DecodeLinuxFunctionKey(std::string_view s, bool flush, LocalKey& key, std::size_t& used);
  static Parse DecodeAltPrefix(std::string_view s, bool flush, LocalKey& key, std::size_t& used);
  static Parse DecodeAltKey(std::string_view s, LocalKey& key, std::size_t& used);
  Parse DecodeUtf8(bool flush, LocalKey& key, std::size_t& used);

  bool utf8_;
  std::string buffer_;
  std::string spelled_;  // keys still to give of one character spelt in several bytes
};

// The PC Alt scan code for a key typed with Alt (letters either case, digits, - = and the
// punctuation of the enhanced keyboard, Backspace, Enter, Tab, Escape); 0 when the PC has none.
std::uint8_t AltScanCode(std::uint8_t ascii);

}  // namespace brelk
