// The environment names, in the order of the environment codes.
#include "startup/environment.h"

#include <array>

namespace brelk {

std::string_view EnvironmentName(int code) {
  static constexpr std::array<std::string_view, 6> kNames{"Linux", "Win 3", "DV", "DbDOS", "PCMOS", "OS/2"};
  if (code < 0 || code >= static_cast<int>(kNames.size())) return kNames[0];
  return kNames[static_cast<std::size_t>(code)];
}

}  // namespace brelk
