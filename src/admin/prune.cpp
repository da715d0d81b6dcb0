// The choice of entries, then one kill at a time as the door's kill screen makes it: the lock
// taken, the entry looked at again, its row appended and synced, the kill, the rebuild.
#include "admin/prune.h"

#include <algorithm>
#include <thread>

#include "admin/entry_columns.h"
#include "admin/list_export.h"
#include "database/address_text.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

struct Found {
  std::int32_t record;
  PrunedEntry entry;
};

PrunedEntry Pruned(const BbsEntry& e) { return {e.entryId, e.bbsName, *ReadInternetAddress(e)}; }

// Whether BRELK.PRUNED, when it holds anything, starts with the header this version writes.
bool HeaderMatches(FileSystem& files, const std::string& header) {
  if (!files.Exists(GlobQuoted(kPrunedFileName))) return true;
  const std::unique_ptr<OpenFile> file = files.Open(kPrunedFileName, OpenMode::kRead);
  if (file->Size() == 0) return true;
  std::string start(header.size(), '\0');
  const std::size_t got = file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(start.data()), start.size()));
  start.resize(got);
  const std::string_view line = std::string_view(header).substr(0, header.size() - 2);
  // A spreadsheet that saved the file again may have ended its lines with LF alone.
  return start == header || start.substr(0, line.size() + 1) == std::string(line) + "\n";
}

// Appends the row (after the header, to an empty file) and syncs it, so no entry is killed
// before its row is on the disk. A file whose last line was cut short (a write cut off by a
// crash) is given its line end first, so the new row stands on a line of its own.
void AppendRow(FileSystem& files, const std::string& header, const std::string& row) {
  files.CreateEmptyIfAbsent(kPrunedFileName);
  const std::unique_ptr<OpenFile> file = files.Open(kPrunedFileName, OpenMode::kReadWrite);
  const std::int64_t size = file->Size();
  std::string bytes;
  if (size == 0) {
    bytes = header;
  } else {
    std::uint8_t last = 0;
    file->ReadAt(size - 1, std::span(&last, 1));
    if (last != '\n') bytes = "\r\n";
  }
  bytes += row;
  file->WriteAt(size, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  file->Sync();
}

std::string DayText(std::int32_t day) { return day == 0 ? "never" : IsoDate(day); }

}  // namespace

bool DueForPruning(const BbsEntry& e, std::int32_t days, std::int32_t today) {
  const std::optional<InternetAddress> a = ReadInternetAddress(e);
  if (!a || a->lastChecked == 0 || days < 1) return false;
  // In 64 bits: a day number another program wrote may be anything an int32 holds.
  const auto daysSince = [&](std::int32_t day) { return std::int64_t{today} - std::int64_t{day}; };
  if (daysSince(a->lastChecked) >= days) return false;  // no check in that time says anything
  return daysSince(std::max(a->lastAnswered, e.updated)) >= days;
}

PruneReport PruneList(BbsDataFile& data, const PruneOptions& options) {
  PruneReport report;
  const std::string header = CsvHeaderLine();
  std::vector<Found> found;
  data.WithDataLock([&](const DataFileLock&) {
    data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      const BbsEntry e = DecodeEntry(rec);
      if (DueForPruning(e, options.notAnsweredForDays, options.today)) found.push_back({r, Pruned(e)});
    });
    if (!found.empty() && !HeaderMatches(data.files(), header))
      report.refusal = std::string(kPrunedFileName) + " starts with other columns than this version writes";
  });
  if (!report.refusal.empty() || found.empty()) return report;
  if (options.dryRun) {
    for (const Found& f : found) report.pruned.push_back(f.entry);
    return report;
  }
  // From the last record to the first, so a kill never moves the record an entry was found at.
  for (auto f = found.rbegin(); f != found.rend(); ++f) {
    if (f != found.rbegin()) std::this_thread::sleep_for(options.gapBetweenKills);
    data.WithDataLock([&](const DataFileLock& lock) {
      // Looked at again: a node may have edited it, or it may have answered, since.
      const std::shared_ptr<const DataImage> list = data.Contents(lock);
      std::int32_t r = f->record;
      if (r > list->RecordCount() || codec::GetInt16(list->Record(r), entry::kEntryIdOffset) != f->entry.entryId)
        r = data.FindEntryId(lock, f->entry.entryId);
      if (r == 0) return;
      const BbsEntry e = DecodeEntry(list->Record(r));
      if (!DueForPruning(e, options.notAnsweredForDays, options.today)) return;
      std::string row, scratch;
      AppendCsvRow(row, e, scratch);
      AppendRow(data.files(), header, row);
      data.DeleteEntryById(lock, e.entryId, r);
      RebuildIndexes(data, lock);
      report.pruned.insert(report.pruned.begin(), Pruned(e));
    });
  }
  return report;
}

std::vector<std::string> PruneReportLines(const PruneReport& report, const PruneOptions& options) {
  std::vector<std::string> lines;
  for (const PrunedEntry& p : report.pruned) {
    lines.push_back(std::string(options.dryRun ? "would prune" : "pruned") + " entry " + std::to_string(p.entryId) +
                    " \"" + ExportText(p.bbsName) + "\" " + AddressText(p.address) + ": last answered " +
                    DayText(p.address.lastAnswered) + ", last checked " + DayText(p.address.lastChecked));
  }
  const std::size_t n = report.pruned.size();
  const std::string entries = std::to_string(n) + (n == 1 ? " entry" : " entries");
  if (n == 0)
    lines.push_back("no entry's address has gone unanswered for " + std::to_string(options.notAnsweredForDays) +
                    " days; nothing pruned");
  else if (options.dryRun)
    lines.push_back("dry run: would prune " + entries + "; nothing written");
  else
    lines.push_back("pruned " + entries + ", each saved first in " + kPrunedFileName);
  return lines;
}

}  // namespace brelk::admin
