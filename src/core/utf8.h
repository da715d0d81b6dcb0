// UTF-8 read back into code page 437, for the places text arrives as UTF-8: the sysop's console,
// a caller on a UTF-8 terminal, and the text lines of a drop file. Only well-formed sequences
// count (Unicode's table of well-formed byte sequences): overlong forms, surrogates and values
// past U+10FFFF are malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cp437.h"

namespace brelk::utf8 {

enum class Step { kChar, kNeedMore, kMalformed };

struct Decoded {
  Step step = Step::kMalformed;
  std::size_t used = 0;  // kChar: the sequence's length; kMalformed: bytes to drop (at least 1)
  char32_t cp = 0;       // kChar only
};

// The character at the start of bytes (not empty). kNeedMore: bytes are a well-formed start cut
// off at their end. kMalformed drops the longest start that could not become a character, so
// the byte that broke it is read again on its own (it may begin the next character).
Decoded DecodeOne(std::string_view bytes);

// A caller's byte stream, UTF-8 in and code page 437 out, one byte at a time: ASCII and the
// controls pass, a character gives its cp437::SpellingOf (one byte, or three for the ellipsis),
// and a character without one or a malformed sequence gives nothing, so no part of it ever
// reaches a key or a field.
class Cp437Decoder {
 public:
  cp437::Spelling Feed(std::uint8_t b);
  // True while the start of a character is held.
  bool Holding() const { return held_ > 0; }
  // Forgets the start of a character, as when the stream breaks off in its middle.
  void DropHeld() { held_ = 0; }

 private:
  char bytes_[4] = {};
  std::size_t held_ = 0;
};

// text as CP437 when the whole of it is well-formed UTF-8: ASCII bytes (controls too) as they
// are, each other character as its cp437::SpellingOf, or missing when it has none. Nothing when
// text is not UTF-8 (a byte that breaks a sequence, or one cut off at the end).
std::optional<std::string> Cp437FromUtf8(std::string_view text, char missing);

}  // namespace brelk::utf8
