// The SyncTERM dialing directory as a file the BBS offers for download: where the call exit puts
// it, and its writing there, the way the list files are written. Only a board with internet
// addresses on writes one.
#pragma once

#include <optional>
#include <string>

#include "core/settings_records.h"
#include "screens/screen_context.h"

namespace brelk {

inline constexpr const char* kDialingDirectoryFileName = "SYNCTERM.LST";

// The dialing directory's path as typed in the settings; when that is blank, SYNCTERM.LST in the
// folder of the plain list file, or of the ANSI list file when no plain one is named (the folder
// the BBS already offers lists from); empty when none of the three is set, and then none is
// written. A list file named without a folder puts it in the door directory.
std::string DialingDirectoryPath(const ProgramSettings& settings);

// The call exit's step after the list files: with internet addresses on and a path to write to,
// the list in the list files' order as SyncTermListBytes makes it (every entry with an address),
// from BRELK.DAT and its index read under the data lock, then written under a temporary name,
// synced and renamed into place. Nothing is shown to the caller; the answer says what failed
// (the file and the system's reason) for standard error, and nothing when it was written or
// is not wanted.
std::optional<std::string> WriteDialingDirectoryAtCallExit(ScreenContext& ctx);

}  // namespace brelk
