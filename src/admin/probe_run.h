// brelk-admin probe on the BBS list: every entry's address (its own, or one typed into a phone
// field) checked through the probe engine, and the results kept in the entry's own address, written
// back under the data lock only where the entry still holds the address that was checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "admin/probe.h"
#include "database/data_file.h"
#include "database/internet_address.h"

namespace brelk::admin {

// The outcome byte a service's result is kept as (CheckOutcome has a code for each of the seven).
CheckOutcome StoredOutcome(ProbeOutcome outcome);
// "telnet", "ssh", "rlogin".
const char* ServiceName(ProbeService service);

struct ServiceCheck {
  ProbeService service = ProbeService::kTelnet;
  std::uint16_t port = 0;
  ProbeResult result;
};

// What became of one entry's results.
enum class ResultFate {
  kNotWritten,      // the write-back did not reach the entry (it failed before, or has not run)
  kStored,          // written into the entry's address
  kPhoneField,      // the address was typed into a phone field: the entry has none of its own
                    // to keep them in, and a check does not make one (see probe_run.cpp)
  kDeleted,         // no record holds the entry now: it was killed during the check
  kAddressChanged,  // the entry's address was edited during the check
};

struct EntryCheck {
  std::int16_t entryId = 0;
  std::int32_t record = 0;  // its record number when the list was read
  std::string bbsName;      // as stored
  InternetAddress address;  // as checked, with the results it had then
  bool fromPhoneField = false;
  std::vector<ServiceCheck> services;  // each port the address offers: telnet, SSH, rlogin
  // The entry's outcome: its best service's, answered first (see EntryOutcome in the .cpp).
  CheckOutcome outcome = CheckOutcome::kNone;
  ResultFate fate = ResultFate::kNotWritten;
};

struct ProbeRunOptions {
  std::chrono::milliseconds timeout{5000};  // for each service, lookup included
  std::size_t jobs = 32;                    // services checked at once
  std::vector<std::int16_t> ids;            // only these entries; empty: every entry with an address
  Resolver* resolver = nullptr;             // null: the system's
};

struct ProbeRunReport {
  std::vector<EntryCheck> entries;  // in record order
  // Ids asked for that no entry has, and those of entries without an address; when either is
  // not empty nothing was checked.
  std::vector<std::int16_t> unknownIds;
  std::vector<std::int16_t> idsWithoutAddress;
};

// Reads the list under the data lock, lets it go, and checks every service of each entry with an
// address (or of the entries options.ids names) through Probe. Nothing is written.
ProbeRunReport CheckList(BbsDataFile& data, const ProbeRunOptions& options);

// How the write-back shares the lock with the door. Every rewrite is synced on its own (about a
// millisecond a record on an SSD, so half a minute for a full list), while a door that finds the
// lock held pauses 2 seconds and may do so only 10 times in a call: so the results go in batches
// that hold the lock about hold each, with the lock let go for gap between them.
struct WriteBackPacing {
  std::chrono::milliseconds hold{100};  // a batch ends at its first entry past this
  std::chrono::milliseconds gap{200};
};

// Writes the results of CheckList into the entries' addresses under the data lock, in batches:
// for each entry, the record holding its entryId now is read again, and only when it still
// holds the address that was checked do the day of the check, the day last answered (when a
// service answered) and the outcome change in it, through RewriteEntryIfSame; every other byte,
// an edit another node made meanwhile included, stays. Sets each entry's fate. A record rewritten
// this way changes no key of an index file and moves no record, so the indexes stay as they are:
// the stale-index marker the rewrites make is removed at the end of each batch, unless it was
// there before (a rebuild was owed), and then the rebuild is run.
void StoreResults(BbsDataFile& data, ProbeRunReport& report, std::int32_t today, const WriteBackPacing& pacing = {});

// The report as brelk-admin prints it: a line for each service ("entry 3 "Night Owl"
// bbs.example.org:23 telnet: answered: Welcome"), a line for each entry whose results were not
// stored and why, and the summary line with the count of each outcome and the time taken. UTF-8
// without control characters: names are exported as the CSV export does, the peers' texts are
// printable ASCII already.
std::vector<std::string> ProbeReportLines(const ProbeRunReport& report, std::chrono::milliseconds elapsed);
// The same as one JSON document: {"results": [...], "summary": {...}}.
std::string ProbeReportJson(const ProbeRunReport& report, std::chrono::milliseconds elapsed);

// Each job holds a socket, so the process needs about that many descriptors more than it uses
// otherwise: the soft limit is raised toward the hard one when it is too low. The refusal to show
// when even the hard limit is too low, else empty.
std::string MakeRoomForJobs(std::size_t jobs);

}  // namespace brelk::admin
