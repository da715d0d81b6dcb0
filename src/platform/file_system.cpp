// Helpers shared by every FileSystem.
#include "platform/file_system.h"

namespace brelk {

std::string GlobQuoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brelk
