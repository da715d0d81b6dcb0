// One scan of the door directory shared by check and repair, then repair's steps in the order
// that keeps every byte: save what is cut before cutting it, then renumber, then blank control
// bytes when asked, then rebuild.
#include "admin/check_repair.h"

#include <bitset>
#include <cstdio>

#include "admin/entry_columns.h"
#include "config/settings_files.h"
#include "core/settings_records.h"
#include "core/text.h"
#include "database/day_number.h"
#include "database/index_files.h"
#include "database/internet_address.h"
#include "database/reindex_marker.h"

namespace brelk::admin {

namespace {

constexpr std::int64_t kRecord = static_cast<std::int64_t>(kEntrySize);

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool Present(FileSystem& files, const std::string& name) { return files.Exists(GlobQuoted(name)); }

std::string ReadIfPresent(FileSystem& files, const std::string& name) {
  return Present(files, name) ? files.ReadWhole(name) : std::string();
}

std::int32_t EarliestPlausibleDay() {
  // The first dial-up bulletin boards ran in 1978.
  CalendarDate d;
  d.year = 1978;
  d.month = 1;
  d.day = 1;
  return DayNumberFromDate(d);
}

struct IdFault {
  std::int32_t record;
  std::int16_t id;
  std::int32_t firstHolder;  // 0 when the id is out of range
};

// A text field holding bytes the door's screens show as "?" (ShownByte): codes 1 to 31 and 127.
struct ControlFault {
  std::int32_t record;
  std::string text;  // the finding, without what is done about it
};

bool IsControlByte(char c) { return c != '\0' && ShownByte(c) != c; }

// One line for each text field of the entry that holds control bytes, naming the field by its
// export column and the bytes by their codes; the entry's name as the door's screens show it
// (a control byte as "?"), so the line itself sends the sysop's terminal none.
void FindControlBytes(std::int32_t record, const BbsEntry& e, std::vector<ControlFault>& out) {
  for (const Column& c : Columns()) {
    if (c.kind != ColumnKind::kText) continue;
    const std::string& text = e.*c.text;
    std::bitset<128> seen;
    for (char ch : text)
      if (IsControlByte(ch)) seen.set(static_cast<unsigned char>(ch));
    if (seen.none()) continue;
    std::string line = std::string(kDataFileName) + " record " + std::to_string(record) + " (\"" +
                       ShownText(CleanField(e.bbsName)) + "\"): " + std::string(c.name) + " holds control bytes";
    for (std::size_t b = 0; b < seen.size(); ++b) {
      if (!seen.test(b)) continue;
      char code[8];
      std::snprintf(code, sizeof code, " 0x%02X", static_cast<unsigned>(b));
      line += code;
    }
    out.push_back({record, std::move(line)});
  }
}

struct Scan {
  std::string data;        // BRELK.DAT as read
  std::int64_t whole = 0;  // whole records in it
  std::vector<IdFault> idFaults;
  std::vector<std::string> contentFaults;
  std::vector<ControlFault> controlFaults;
  std::vector<std::string> indexFaults;
  std::vector<std::string> settingsFaults;
  std::string keptNewFile;  // a BRELK.NEW no writer removes, or empty
};

Scan ScanDoorFiles(FileSystem& files, std::int32_t today) {
  Scan scan;
  scan.data = ReadIfPresent(files, kDataFileName);
  scan.whole = static_cast<std::int64_t>(scan.data.size()) / kRecord;
  const codec::Bytes bytes(reinterpret_cast<const std::uint8_t*>(scan.data.data()),
                           static_cast<std::size_t>(scan.whole * kRecord));
  std::vector<std::int32_t> holder(static_cast<std::size_t>(kMaxEntries) + 1, 0);
  const std::int32_t earliest = EarliestPlausibleDay();
  BbsEntry decoded;
  for (std::int64_t k = 0; k < scan.whole; ++k) {
    const auto r = static_cast<std::int32_t>(k + 1);
    const codec::Bytes rec = bytes.subspan(static_cast<std::size_t>(k * kRecord), kEntrySize);
    const std::int16_t id = codec::GetInt16(rec, entry::kEntryIdOffset);
    if (id < 1) {
      scan.idFaults.push_back({r, id, 0});
    } else if (holder[static_cast<std::size_t>(id)] != 0) {
      scan.idFaults.push_back({r, id, holder[static_cast<std::size_t>(id)]});
    } else {
      holder[static_cast<std::size_t>(id)] = r;
    }
    const std::string where = std::string(kDataFileName) + " record " + std::to_string(r) + ": ";
    const std::int32_t updated = codec::GetInt32(rec, entry::kUpdatedOffset);
    if (updated < earliest || updated > today + 1)
      scan.contentFaults.push_back(where + "updated day " + std::to_string(updated) + " (" + IsoDate(updated) +
                                   ") is not a plausible date");
    const std::int32_t baud = codec::GetInt32(rec, entry::kMaxBaudOffset);
    if (baud < 0) scan.contentFaults.push_back(where + "maximum speed " + std::to_string(baud) + " is negative");
    const std::int16_t megs = codec::GetInt16(rec, entry::kHdMegsOffset);
    if (megs < 0) scan.contentFaults.push_back(where + "hard-disk megabytes " + std::to_string(megs) + " is negative");
    const std::int16_t cds = codec::GetInt16(rec, entry::kCdRomsOffset);
    if (cds < 0) scan.contentFaults.push_back(where + "CD-ROM count " + std::to_string(cds) + " is negative");
    const std::int16_t flags = codec::GetInt16(rec, entry::kFlagsOffset);
    if ((static_cast<std::uint16_t>(flags) & 0xFF00u) != 0)
      scan.contentFaults.push_back(where + "flags " + std::to_string(flags) + " has bits above the eight features set");
    DecodeEntryInto(rec, decoded);
    FindControlBytes(r, decoded, scan.controlFaults);
  }
  if (scan.whole <= kMaxEntries) {
    const std::array<std::string, 4> expected = IndexFileContents(bytes);
    for (std::size_t k = 0; k < kIndexFiles.size(); ++k) {
      const std::string name = kIndexFiles[k].fileName;
      const std::string actual = ReadIfPresent(files, name);
      if (actual == expected[k]) continue;
      if (!Present(files, name))
        scan.indexFaults.push_back(name + " is missing");
      else
        scan.indexFaults.push_back(name + " is not what a rebuild writes (" + Plural(static_cast<std::int64_t>(actual.size()), "byte", "bytes") +
                                   ", a rebuild writes " + std::to_string(expected[k].size()) + ")");
    }
  }
  if (IndexesMarkedStale(files))
    scan.indexFaults.push_back(std::string(kReindexMarkerFileName) + " marks the index files stale: " + kDataFileName +
                               " changed and no rebuild finished since");
  if (NewFileMayBeTheOnlyCopy(files))
    scan.keptNewFile = std::string(kNewDataFileName) + " holds " +
                       Plural(files.Open(kNewDataFileName, OpenMode::kRead)->Size(), "byte", "bytes") + " and " +
                       kDataFileName + " none: left by an older version's kill, it may be the only copy of the list; "
                       "rename it to " + kDataFileName + " while no door runs";

  if (!Present(files, kProgramSettingsFile)) {
    scan.settingsFaults.push_back(std::string(kProgramSettingsFile) + " is missing; run brelk /C to create it");
  } else if (const std::int64_t size = files.Open(kProgramSettingsFile, OpenMode::kRead)->Size();
             size != static_cast<std::int64_t>(ProgramSettings::kSize)) {
    scan.settingsFaults.push_back(std::string(kProgramSettingsFile) + " is " + Plural(size, "byte", "bytes") + ", not " +
                                  std::to_string(ProgramSettings::kSize));
  }
  if (!Present(files, kNodeSettingsFile)) {
    scan.settingsFaults.push_back(std::string(kNodeSettingsFile) + " is missing; run brelk /C to set up the nodes");
  } else if (const std::int64_t size = files.Open(kNodeSettingsFile, OpenMode::kRead)->Size();
             size == 0 || size % static_cast<std::int64_t>(NodeSettings::kSize) != 0) {
    scan.settingsFaults.push_back(std::string(kNodeSettingsFile) + " is " + Plural(size, "byte", "bytes") +
                                  ", not a whole number of " + std::to_string(NodeSettings::kSize) + "-byte node records");
  }
  return scan;
}

std::string DataLengthFault(const Scan& scan) {
  const std::int64_t extra = static_cast<std::int64_t>(scan.data.size()) - scan.whole * kRecord;
  if (extra != 0)
    return std::string(kDataFileName) + " is " + Plural(static_cast<std::int64_t>(scan.data.size()), "byte", "bytes") +
           ": " + Plural(scan.whole, "whole record", "whole records") + " and a partial one of " +
           Plural(extra, "byte", "bytes");
  return {};
}

std::string IdFaultText(const IdFault& f) {
  const std::string where = std::string(kDataFileName) + " record " + std::to_string(f.record) + ": entry id " +
                            std::to_string(f.id);
  if (f.firstHolder == 0) return where + " is out of range (1 to 32767)";
  return where + " is already record " + std::to_string(f.firstHolder) + "'s";
}

// Bytes past the last whole record of a settings file go to bad; a short QOVCFG.DAT is padded.
void MendSettingsFile(FileSystem& files, const char* name, std::size_t recordSize, bool padShort, const char* bad,
                      RepairReport& report) {
  if (!Present(files, name)) return;
  std::string bytes = files.ReadWhole(name);
  const std::size_t whole = bytes.size() / recordSize * recordSize;
  if (padShort && bytes.size() < recordSize) {
    const std::size_t had = bytes.size();
    bytes.resize(recordSize, '\0');
    files.ReplaceWhole(name, bytes);
    report.done.push_back(std::string("padded ") + name + " from " + std::to_string(had) + " to " +
                          std::to_string(recordSize) + " bytes with zero bytes (blank settings)");
    return;
  }
  const std::size_t keep = padShort ? recordSize : whole;
  if (bytes.size() <= keep || keep == 0) return;
  files.Append(bad, std::string_view(bytes).substr(keep));
  files.Open(bad, OpenMode::kReadWrite)->Sync();
  files.ReplaceWhole(name, std::string_view(bytes).substr(0, keep));
  report.done.push_back("moved the " + std::to_string(bytes.size() - keep) + " bytes past " + std::to_string(keep) +
                        " of " + name + " to " + bad);
}

}  // namespace

std::vector<std::string> CheckDoorFiles(FileSystem& files, std::int32_t today) {
  const Scan scan = ScanDoorFiles(files, today);
  std::vector<std::string> problems;
  if (!scan.keptNewFile.empty()) problems.push_back(scan.keptNewFile);
  if (const std::string length = DataLengthFault(scan); !length.empty()) problems.push_back(length);
  if (scan.whole > kMaxEntries)
    problems.push_back(std::string(kDataFileName) + " holds " + std::to_string(scan.whole) +
                       " records, more than the 32767 an index can number");
  for (const IdFault& f : scan.idFaults) problems.push_back(IdFaultText(f));
  problems.insert(problems.end(), scan.contentFaults.begin(), scan.contentFaults.end());
  for (const ControlFault& f : scan.controlFaults) problems.push_back(f.text);
  problems.insert(problems.end(), scan.indexFaults.begin(), scan.indexFaults.end());
  problems.insert(problems.end(), scan.settingsFaults.begin(), scan.settingsFaults.end());
  return problems;
}

RepairReport RepairDoorFiles(BbsDataFile& data, std::int32_t today, const RepairOptions& options) {
  RepairReport report;
  FileSystem& files = data.files();
  data.WithDataLock([&](const DataFileLock& lock) {
    Scan scan = ScanDoorFiles(files, today);
    if (scan.whole > kMaxEntries) {
      report.left.push_back(std::string(kDataFileName) + " holds more than 32767 records; no index can number them");
      return;
    }
    // 1. The partial record is saved before it is cut: a crash between the two leaves it in both
    //    files, never in neither.
    const std::size_t wholeBytes = static_cast<std::size_t>(scan.whole * kRecord);
    if (scan.data.size() > wholeBytes) {
      const std::size_t extra = scan.data.size() - wholeBytes;
      files.Append(kBadRecordsFileName, std::string_view(scan.data).substr(wholeBytes));
      files.Open(kBadRecordsFileName, OpenMode::kReadWrite)->Sync();
      const std::unique_ptr<OpenFile> file = files.Open(kDataFileName, OpenMode::kReadWrite);
      MarkIndexesStale(files, lock);
      file->Truncate(static_cast<std::int64_t>(wholeBytes));
      file->Sync();
      report.done.push_back("moved the partial last record of " + std::string(kDataFileName) + " (" +
                            Plural(static_cast<std::int64_t>(extra), "byte", "bytes") + ") to the end of " +
                            kBadRecordsFileName);
    }
    // 2. Ids: the first record holding an id keeps it; the others get ids nobody holds, by the
    //    door's own rule (above the highest, then the lowest free).
    if (!scan.idFaults.empty()) {
      std::bitset<kMaxEntries + 1> used;
      std::int32_t highest = 0;
      const codec::Bytes bytes(reinterpret_cast<const std::uint8_t*>(scan.data.data()), wholeBytes);
      std::vector<bool> faulty(static_cast<std::size_t>(scan.whole) + 1, false);
      for (const IdFault& f : scan.idFaults) faulty[static_cast<std::size_t>(f.record)] = true;
      for (std::int64_t k = 0; k < scan.whole; ++k) {
        if (faulty[static_cast<std::size_t>(k + 1)]) continue;
        const std::int16_t id = codec::GetInt16(bytes, static_cast<std::size_t>(k * kRecord) + entry::kEntryIdOffset);
        used.set(static_cast<std::size_t>(id));
        highest = std::max<std::int32_t>(highest, id);
      }
      std::int32_t lowestFree = 1;
      for (const IdFault& f : scan.idFaults) {
        std::int32_t id = 0;
        if (highest < kMaxEntries) {
          id = ++highest;
        } else {
          while (used.test(static_cast<std::size_t>(lowestFree))) ++lowestFree;
          id = lowestFree;
        }
        used.set(static_cast<std::size_t>(id));
        BbsEntry e = data.ReadEntryKeepingLabel(f.record);
        // The entry's internet address is sealed to its id: it moves to the new one with it.
        ChangeEntryId(e, static_cast<std::int16_t>(id));
        if (!data.RewriteEntryIfSame(lock, f.record, f.id, e)) {
          report.left.push_back(IdFaultText(f) + " (the record changed while it was mended)");
          continue;
        }
        report.done.push_back(IdFaultText(f) + "; it is now " + std::to_string(id));
      }
    }
    // 2b. Control bytes in texts, only when asked: the door already shows them harmlessly, and
    //     a byte another program put there on purpose is the sysop's to give up. Each becomes a
    //     blank; every other byte of the record stays. Before the rebuild, since a blanked name
    //     or phone can move in its index.
    if (options.blankControls) {
      const std::vector<ControlFault>& faults = scan.controlFaults;
      for (std::size_t first = 0; first < faults.size();) {
        // The findings of one record are next to each other; the record is rewritten once.
        const std::int32_t r = faults[first].record;
        std::size_t end = first;
        while (end < faults.size() && faults[end].record == r) ++end;
        BbsEntry e = data.ReadEntryKeepingLabel(r);
        for (const Column& c : Columns())
          if (c.kind == ColumnKind::kText)
            for (char& ch : e.*c.text)
              if (IsControlByte(ch)) ch = ' ';
        const bool written = data.RewriteEntryIfSame(lock, r, e.entryId, e);
        for (std::size_t k = first; k < end; ++k) {
          if (written)
            report.done.push_back(faults[k].text + "; each is a blank now");
          else
            report.left.push_back(faults[k].text + " (the record changed while it was mended)");
        }
        first = end;
      }
    }
    // 3. The indexes, from the data as it now stands.
    const Scan after = ScanDoorFiles(files, today);
    if (!after.indexFaults.empty()) {
      RebuildIndexes(data, lock);
      report.done.push_back("rebuilt NAMES.NDX, PHONE.NDX, UPDAT.NDX and MBAUD.NDX");
    }
    // 4. The settings files.
    MendSettingsFile(files, kProgramSettingsFile, ProgramSettings::kSize, true, "QOVCFG.BAD", report);
    MendSettingsFile(files, kNodeSettingsFile, NodeSettings::kSize, false, "QOVNODE.BAD", report);
    const Scan last = ScanDoorFiles(files, today);
    for (const std::string& fault : last.contentFaults) report.left.push_back(fault + " (edit the entry at the door)");
    for (const ControlFault& f : last.controlFaults)
      report.left.push_back(f.text + " (the door shows them as \"?\"; repair --blank-controls blanks them)");
    for (const std::string& fault : last.settingsFaults) report.left.push_back(fault);
    if (!last.keptNewFile.empty()) report.left.push_back(last.keptNewFile);
  });
  return report;
}

}  // namespace brelk::admin
