// The start-up checks on BRELK.DAT: "Check Version" refuses a file whose length is not a whole
// number of 481-byte records (written by another version), and "Check Index" rebuilds the
// indexes when NAMES.NDX no longer matches the data file.
#include "startup/data_file_checks.h"

#include "core/error_line.h"
#include "database/index_files.h"
#include "startup/door.h"
#include "startup/startup_messages.h"
#include "terminal/display_helpers.h"

namespace brelk {

void CheckVersion(Door& door) {
  door.state.procedureLabel = "Check Version";
  // Opening creates an absent file empty, which passes.
  const std::int64_t length = RetryOnLock(
      door.trap, [&] { return door.platform.files.Open(kDataFileName, OpenMode::kReadWrite)->Size(); });
  if (length % static_cast<std::int64_t>(kEntrySize) == 0) return;
  MessageUntilEnter(door.keys, door.supervisor, "ERROR: Version Mismatch.  Please run UPGRADE.EXE");
  // The call did not run: the BBS is told so, as for any other failure to start.
  WriteErrorLine(door.errors, std::string(kDataFileName) + " is " + std::to_string(length) +
                                  " bytes, not a whole number of 481-byte entries: written by another version");
  door.comm.ExitToBbs(kStartupFailureExitCode);
}

void CheckIndexAtStartup(Door& door) {
  door.state.procedureLabel = "Check Index";
  RetryOnLock(door.trap, [&] { CheckIndex(door.bbs); });
}

}  // namespace brelk
