// Escaping and writing the failure lines of standard error.
#include "core/error_line.h"

namespace brelk {

std::string PrintableAscii(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

void WriteErrorLine(std::ostream& errors, std::string_view line) {
  errors << "brelk: " << PrintableAscii(line) << '\n' << std::flush;
}

}  // namespace brelk
