// The list read under the lock, the checks run with the lock let go, and the write-back under
// the lock again in short batches: the lock is never held while connecting, nor for long at a
// time while writing.
#include "admin/probe_run.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "admin/entry_columns.h"
#include "database/address_text.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"

namespace brelk::admin {

namespace {

// Best first: an answer, then a connection made, then the failures that say the most about the
// host (a refusal means it is there), down to a lookup that could not say anything.
constexpr std::array<CheckOutcome, 7> kOutcomeRank{
    CheckOutcome::kAnswered,    CheckOutcome::kSilent,     CheckOutcome::kRefused,      CheckOutcome::kTimedOut,
    CheckOutcome::kUnreachable, CheckOutcome::kNoSuchHost, CheckOutcome::kLookupFailed,
};

std::size_t RankOf(CheckOutcome o) {
  return static_cast<std::size_t>(std::find(kOutcomeRank.begin(), kOutcomeRank.end(), o) - kOutcomeRank.begin());
}

// The entry answers when any of its services does; otherwise it is known by its best failure.
CheckOutcome EntryOutcome(const std::vector<ServiceCheck>& services) {
  CheckOutcome best = CheckOutcome::kLookupFailed;
  for (const ServiceCheck& s : services) {
    const CheckOutcome o = StoredOutcome(s.result.outcome);
    if (RankOf(o) < RankOf(best)) best = o;
  }
  return best;
}

bool SameAddress(const InternetAddress& a, const InternetAddress& b) {
  return a.host == b.host && a.telnetPort == b.telnetPort && a.sshPort == b.sshPort && a.rloginPort == b.rloginPort;
}

std::vector<ServiceCheck> ServicesOf(const InternetAddress& a) {
  std::vector<ServiceCheck> out;
  if (a.telnetPort != 0) out.push_back({ProbeService::kTelnet, a.telnetPort, {}});
  if (a.sshPort != 0) out.push_back({ProbeService::kSsh, a.sshPort, {}});
  if (a.rloginPort != 0) out.push_back({ProbeService::kRlogin, a.rloginPort, {}});
  return out;
}

// An entry whose address is typed into a phone field gets no address of its own from a check.
// Once made, the own address comes first for every check (AddressForChecks), so a later edit of
// that phone field, by a caller or by an older door that only knows the phone fields, would no
// longer move the checks: they would go on failing at the old host until prune killed an entry
// whose phone field names a host that answers. Making an entry's address is the sysop's choice
// (brelk-admin convert-phone-addresses); until then its results are shown and not kept.
EntryCheck ToCheck(const BbsEntry& e, std::int32_t record) {
  EntryCheck c;
  c.entryId = e.entryId;
  c.record = record;
  c.bbsName = e.bbsName;
  if (std::optional<InternetAddress> own = ReadInternetAddress(e)) {
    c.address = *own;
  } else {
    c.address = *AddressForChecks(e);
    c.fromPhoneField = true;
    c.fate = ResultFate::kPhoneField;
  }
  c.services = ServicesOf(c.address);
  return c;
}

std::string HostAndPort(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

const char* CheckOutcomeName(CheckOutcome o) {
  switch (o) {
    case CheckOutcome::kNone: return "not checked";
    case CheckOutcome::kAnswered: return "answered";
    case CheckOutcome::kSilent: return "silent";
    case CheckOutcome::kRefused: return "refused";
    case CheckOutcome::kTimedOut: return "timed out";
    case CheckOutcome::kUnreachable: return "unreachable";
    case CheckOutcome::kNoSuchHost: return "no such host";
    case CheckOutcome::kLookupFailed: return "lookup failed";
  }
  return "?";
}

const char* WhyNotStored(ResultFate fate) {
  switch (fate) {
    case ResultFate::kStored: return "";
    case ResultFate::kNotWritten: return "the list could not be written";
    case ResultFate::kPhoneField: return "the address is typed in a phone field, and the entry has none of its own";
    case ResultFate::kDeleted: return "the entry was deleted during the check";
    case ResultFate::kAddressChanged: return "its address was changed during the check";
  }
  return "?";
}

struct Summary {
  std::size_t services = 0;
  std::map<CheckOutcome, std::size_t> outcomes;  // every outcome, 0 for those that did not occur
  std::size_t stored = 0;
  std::size_t notStored = 0;
};

Summary Summarise(const ProbeRunReport& report) {
  Summary s;
  for (CheckOutcome o : kOutcomeRank) s.outcomes[o] = 0;
  for (const EntryCheck& e : report.entries) {
    s.services += e.services.size();
    for (const ServiceCheck& c : e.services) ++s.outcomes[StoredOutcome(c.result.outcome)];
    ++(e.fate == ResultFate::kStored ? s.stored : s.notStored);
  }
  return s;
}

std::string Seconds(std::chrono::milliseconds elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(elapsed.count()) / 1000.0);
  return text;
}

}  // namespace

CheckOutcome StoredOutcome(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::kAnswered: return CheckOutcome::kAnswered;
    case ProbeOutcome::kSilent: return CheckOutcome::kSilent;
    case ProbeOutcome::kRefused: return CheckOutcome::kRefused;
    case ProbeOutcome::kTimedOut: return CheckOutcome::kTimedOut;
    case ProbeOutcome::kUnreachable: return CheckOutcome::kUnreachable;
    case ProbeOutcome::kNoSuchHost: return CheckOutcome::kNoSuchHost;
    case ProbeOutcome::kLookupFailed: return CheckOutcome::kLookupFailed;
  }
  return CheckOutcome::kLookupFailed;
}

const char* ServiceName(ProbeService service) {
  switch (service) {
    case ProbeService::kTelnet: return "telnet";
    case ProbeService::kSsh: return "ssh";
    case ProbeService::kRlogin: return "rlogin";
  }
  return "?";
}

ProbeRunReport CheckList(BbsDataFile& data, const ProbeRunOptions& options) {
  ProbeRunReport report;
  const std::set<std::int16_t> wanted(options.ids.begin(), options.ids.end());
  std::set<std::int16_t> present, withAddress;
  data.WithDataLock([&](const DataFileLock&) {
    data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      const std::int16_t id = codec::GetInt16(rec, entry::kEntryIdOffset);
      if (!wanted.empty() && wanted.count(id) == 0) return;
      present.insert(id);
      const BbsEntry e = DecodeEntry(rec);
      if (!AddressForChecks(e)) return;
      withAddress.insert(id);
      report.entries.push_back(ToCheck(e, r));
    });
  });
  for (std::int16_t id : wanted) {
    if (present.count(id) == 0) report.unknownIds.push_back(id);
    else if (withAddress.count(id) == 0) report.idsWithoutAddress.push_back(id);
  }
  if (!report.unknownIds.empty() || !report.idsWithoutAddress.empty()) {
    report.entries.clear();
    return report;
  }

  std::vector<ProbeTarget> targets;
  for (const EntryCheck& e : report.entries)
    for (const ServiceCheck& s : e.services) targets.push_back({e.address.host, s.port, s.service});
  ProbeOptions engine;
  engine.timeout = options.timeout;
  engine.jobs = options.jobs;
  engine.resolver = options.resolver;
  const std::vector<ProbeResult> results = Probe(targets, engine);
  std::size_t next = 0;
  for (EntryCheck& e : report.entries) {
    for (ServiceCheck& s : e.services) s.result = results[next++];
    e.outcome = EntryOutcome(e.services);
  }
  return report;
}

void StoreResults(BbsDataFile& data, ProbeRunReport& report, std::int32_t today, const WriteBackPacing& pacing) {
  std::vector<EntryCheck>& entries = report.entries;
  const auto unwritten = [](const EntryCheck& e) { return e.fate == ResultFate::kNotWritten; };
  auto next = std::find_if(entries.begin(), entries.end(), unwritten);
  while (next != entries.end()) {
    data.WithDataLock([&](const DataFileLock& lock) {
      const auto began = std::chrono::steady_clock::now();
      const bool rebuildOwed = IndexesMarkedStale(data.files());
      // Where each id stands now (another node may have killed entries since the last batch).
      std::map<std::int16_t, std::vector<std::int32_t>> recordsOf;
      data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
        recordsOf[codec::GetInt16(rec, entry::kEntryIdOffset)].push_back(r);
      });
      bool written = false;
      for (bool first = true; next != entries.end(); next = std::find_if(next + 1, entries.end(), unwritten)) {
        if (!first && std::chrono::steady_clock::now() - began >= pacing.hold) break;
        first = false;
        EntryCheck& c = *next;
        // The record it was read from first: two entries may share an id in a list written
        // before ids were taken under a lock, and then the address tells them apart.
        std::vector<std::int32_t> candidates = recordsOf[c.entryId];
        std::stable_partition(candidates.begin(), candidates.end(), [&](std::int32_t r) { return r == c.record; });
        ResultFate fate = candidates.empty() ? ResultFate::kDeleted : ResultFate::kAddressChanged;
        for (std::int32_t r : candidates) {
          // The list as it stands, a rewrite earlier in this hold included.
          BbsEntry now = DecodeEntry(data.Contents(lock)->Record(r));
          std::optional<InternetAddress> address = ReadInternetAddress(now);
          if (!address || !SameAddress(*address, c.address)) continue;
          address->lastChecked = today;
          if (c.outcome == CheckOutcome::kAnswered) address->lastAnswered = today;
          address->lastOutcome = c.outcome;
          // An address read back is one SetInternetAddress stores, and only days and a known
          // outcome changed in it.
          if (!SetInternetAddress(now, *address)) throw std::logic_error("a stored address could not be stored again");
          if (!data.RewriteEntryIfSame(lock, r, c.entryId, now)) continue;
          written = true;
          fate = ResultFate::kStored;
          break;
        }
        c.fate = fate;
      }
      if (!written) return;
      // No index key (name, phone, date, speed) is in the reserved bytes and no record moved, so
      // the index files still match the data: the marker our rewrites made promises nothing
      // that is owed. One that was there before we came is a rebuild another writer owes, paid
      // here.
      if (rebuildOwed)
        RebuildIndexes(data, lock);
      else
        ClearIndexesStale(data.files(), lock);
    });
    if (next != entries.end()) std::this_thread::sleep_for(pacing.gap);
  }
}

std::vector<std::string> ProbeReportLines(const ProbeRunReport& report, std::chrono::milliseconds elapsed) {
  std::vector<std::string> lines;
  for (const EntryCheck& e : report.entries) {
    const std::string who = "entry " + std::to_string(e.entryId) + " \"" + ExportText(e.bbsName) + "\"";
    for (const ServiceCheck& s : e.services) {
      std::string line = who + " " + HostAndPort(e.address.host, s.port) + " " + ServiceName(s.service) + ": " +
                         OutcomeName(s.result.outcome);
      if (!s.result.text.empty()) line += ": " + s.result.text;
      lines.push_back(std::move(line));
    }
    if (e.fate != ResultFate::kStored) lines.push_back(who + ": results not stored: " + WhyNotStored(e.fate));
  }
  const Summary s = Summarise(report);
  std::string summary = "probed " + std::to_string(s.services) + (s.services == 1 ? " service" : " services") +
                        " of " + std::to_string(report.entries.size()) +
                        (report.entries.size() == 1 ? " entry" : " entries") + " in " + Seconds(elapsed) + " s:";
  const char* separator = " ";
  for (CheckOutcome o : kOutcomeRank) {
    summary += separator + std::to_string(s.outcomes.at(o)) + " " + CheckOutcomeName(o);
    separator = ", ";
  }
  summary += "; results stored in " + std::to_string(s.stored) + (s.stored == 1 ? " entry" : " entries") +
             ", not stored in " + std::to_string(s.notStored);
  lines.push_back(std::move(summary));
  return lines;
}

std::string ProbeReportJson(const ProbeRunReport& report, std::chrono::milliseconds elapsed) {
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const EntryCheck& e : report.entries) {
    for (const ServiceCheck& s : e.services) {
      results.push_back({{"entry_id", e.entryId},
                         {"bbs_name", ExportText(e.bbsName)},
                         {"host", e.address.host},
                         {"port", s.port},
                         {"service", ServiceName(s.service)},
                         {"outcome", OutcomeName(s.result.outcome)},
                         {"text", s.result.text},
                         {"address", s.result.address},
                         {"elapsed_ms", s.result.elapsed.count()},
                         {"stored", e.fate == ResultFate::kStored},
                         {"not_stored_because", WhyNotStored(e.fate)}});
    }
  }
  const Summary s = Summarise(report);
  nlohmann::ordered_json outcomes = nlohmann::ordered_json::object();
  for (CheckOutcome o : kOutcomeRank) outcomes[CheckOutcomeName(o)] = s.outcomes.at(o);
  nlohmann::ordered_json document = {{"results", results},
                                     {"summary",
                                      {{"entries", report.entries.size()},
                                       {"services", s.services},
                                       {"outcomes", outcomes},
                                       {"stored", s.stored},
                                       {"not_stored", s.notStored},
                                       {"seconds", static_cast<double>(elapsed.count()) / 1000.0}}}};
  return document.dump(2) + "\n";
}

std::string MakeRoomForJobs(std::size_t jobs) {
  // Besides the jobs' sockets: standard I/O, the data and lock files, the resolver's eventfd and
  // the sockets of the lookups glibc runs at once (20 in glibc 2.36).
  constexpr rlim_t kBesides = 64;
  const rlim_t needed = static_cast<rlim_t>(jobs) + kBesides;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return {};
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return {};
  }
  return "--jobs " + std::to_string(jobs) + " needs " + std::to_string(needed) +
         " open files, and this process may have " + std::to_string(limit.rlim_max) + " (ulimit -Hn)";
}

}  // namespace brelk::admin
