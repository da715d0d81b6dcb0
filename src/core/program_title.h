// The door's name and version as its screens show them: the title line of every screen and the
// configuration menu, and the name in the good-bye message. (The RIP scene footer spells the same
// title inside its fixed command bytes.)
#pragma once

#include <string_view>

namespace brelk {

inline constexpr std::string_view kProgramTitle = "Vantrell";
// The title and the version suffix " v1.30".
inline constexpr std::string_view kTitleLine = "Vantrell v1.30";
static_assert(kTitleLine.starts_with(kProgramTitle));
// The version alone, as --version prints it.
inline constexpr std::string_view kProgramVersion = "1.30";
static_assert(kTitleLine.ends_with(kProgramVersion));

}  // namespace brelk
