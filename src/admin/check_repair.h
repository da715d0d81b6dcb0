// brelk-admin check and repair: what a disk or power fault can leave in the door directory (a
// partial last record, entry ids shared or out of range, implausible numbers, index files that
// differ from a rebuild or that REINDEX.FLG marks stale, settings files of the wrong size, an
// older version's BRELK.NEW beside an empty list) and control bytes another program left in the
// texts, found and, where it can be done without losing a byte, mended under the data lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/data_file.h"

namespace brelk::admin {

inline constexpr char kBadRecordsFileName[] = "BRELK.BAD";

// One line per problem, in file order; empty when everything is sound. today is the day number
// of today, the latest plausible save.
std::vector<std::string> CheckDoorFiles(FileSystem& files, std::int32_t today);

struct RepairOptions {
  // Control bytes in stored texts (codes 1 to 31 and 127) become blanks; without it they are
  // reported and left.
  bool blankControls = false;
};

struct RepairReport {
  std::vector<std::string> done;  // one line per change made
  std::vector<std::string> left;  // problems no repair can mend without guessing
};

// Mends, under the data lock: a partial last record is appended to BRELK.BAD and cut from
// BRELK.DAT; ids shared with an earlier record or out of range get free ones; the index files are
// rebuilt when any differs or REINDEX.FLG marks them stale; a short QOVCFG.DAT is padded with zero
// bytes (as every reader already reads it), and bytes past the last whole settings record go to
// QOVCFG.BAD or QOVNODE.BAD; with blankControls, control bytes in stored texts become blanks. A
// BRELK.NEW that may be the only copy of the list is left for the sysop.
RepairReport RepairDoorFiles(BbsDataFile& data, std::int32_t today, const RepairOptions& options = {});

}  // namespace brelk::admin
