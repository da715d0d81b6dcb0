// The two start-up checks on the BBS list data file: "Check Version" (a length that is not a
// whole number of records means another format) and "Check Index".
#pragma once

namespace brelk {

struct Door;

// Refuses a data file of another format with its message and ends the call through ExitToBbs.
void CheckVersion(Door& door);
// Rebuilds the indexes when NAMES.NDX no longer matches the data file.
void CheckIndexAtStartup(Door& door);

}  // namespace brelk
