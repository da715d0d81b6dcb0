// Helpers shared by every FileSystem.
#include "platform/file_system.h"

#include <charconv>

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

std::string ReplaceWholeTemporaryName(std::string_view baseName, std::int32_t pid, std::uint64_t n) {
  std::string name = ".";
  name += baseName;
  name += "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
  return name;
}

std::optional<std::int32_t> ReplaceWholeTemporaryPid(std::string_view name, std::string_view baseName) {
  const std::string prefix = "." + std::string(baseName) + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (baseName.empty() || name.size() < prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  // What is left is "pid.n": both are read as numbers, and the name written back from them must be
  // the name itself, which rules out signs, blanks, leading zeros and anything after them.
  const std::string_view numbers = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const char* const end = numbers.data() + numbers.size();
  std::int32_t pid = 0;
  std::uint64_t n = 0;
  const auto [afterPid, pidError] = std::from_chars(numbers.data(), end, pid);
  if (pidError != std::errc() || pid < 1 || afterPid == end || *afterPid != '.') return std::nullopt;
  const auto [afterN, nError] = std::from_chars(afterPid + 1, end, n);
  if (nError != std::errc() || afterN != end || ReplaceWholeTemporaryName(baseName, pid, n) != name) return std::nullopt;
  return pid;
}

}  // namespace brelk
