// brelk-admin prune: the entries whose address has stopped answering, each saved in BRELK.PRUNED
// (the CSV export's columns and header, so `brelk-admin import BRELK.PRUNED` brings it back) and
// then killed through the door's kill path.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "database/data_file.h"
#include "database/internet_address.h"

namespace brelk::admin {

inline constexpr char kPrunedFileName[] = "BRELK.PRUNED";

// Whether the entry's own address has gone unanswered for days days, as far as its results
// show: it was checked within those days, and neither answered nor was saved in them (a board
// added or edited last week has not had the time to fail for a month, whatever one check said).
// Never for an entry without an address of its own, nor for one never checked.
bool DueForPruning(const BbsEntry& entry, std::int32_t days, std::int32_t today);

struct PruneOptions {
  std::int32_t notAnsweredForDays = 0;  // at least 1
  std::int32_t today = 0;
  bool dryRun = false;
  // The lock let go between two kills, so a door waiting for it (2 s a try) finds it free.
  std::chrono::milliseconds gapBetweenKills{200};
};

struct PrunedEntry {
  std::int16_t entryId = 0;
  std::string bbsName;  // as stored
  InternetAddress address;
};

struct PruneReport {
  std::vector<PrunedEntry> pruned;  // in record order; with dryRun, those that would be
  // Set when nothing was done: BRELK.PRUNED has a header other than the export's (written by a
  // version with other columns), so rows appended to it would be read under the wrong names.
  std::string refusal;
};

// Finds the entries DueForPruning under the data lock, then kills them one at a time as the
// door's kill does, each under a lock of its own: the entry is looked at again (a node may have
// edited it since, or it may have answered), appended to BRELK.PRUNED (the header first when the
// file is new or empty) and the file synced, then DeleteEntryById and the index rebuild. A kill
// at any moment leaves every pruned entry in BRELK.DAT, in BRELK.PRUNED, or in both. dryRun
// finds them and writes nothing.
PruneReport PruneList(BbsDataFile& data, const PruneOptions& options);

// The report as brelk-admin prints it: a line for each entry, then the summary.
std::vector<std::string> PruneReportLines(const PruneReport& report, const PruneOptions& options);

}  // namespace brelk::admin
