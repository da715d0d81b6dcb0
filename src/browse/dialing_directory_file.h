// The SyncTERM dialing directory as a file the BBS offers for download: where the call exit puts
// it. Only a board with internet addresses on writes one.
#pragma once

#include <string>

#include "core/settings_records.h"

namespace brelk {

inline constexpr const char* kDialingDirectoryFileName = "SYNCTERM.LST";

// The dialing directory's path as typed in the settings; when that is blank, SYNCTERM.LST in the
// folder of the plain list file, or of the ANSI list file when no plain one is named (the folder
// the BBS already offers lists from); empty when none of the three is set, and then none is
// written. A list file named without a folder puts it in the door directory.
std::string DialingDirectoryPath(const ProgramSettings& settings);

}  // namespace brelk
