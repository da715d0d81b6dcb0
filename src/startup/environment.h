// The operating environment the door runs under: its code from the platform and the short name
// the status bar shows.
#pragma once

#include <string_view>

namespace brelk {

// Codes 1 to 5 name the DOS multitaskers ("Win 3", "DV", "DbDOS", "PCMOS", "OS/2"); 0 is none
// of them, which on this platform is Linux.
std::string_view EnvironmentName(int code);

}  // namespace brelk
