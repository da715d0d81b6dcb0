// Row by row: cells to fields through the column table, then the checks in the order a caller
// meets them on the entry form, then the duplicate-phone rule.
#include "admin/csv_import.h"

#include <optional>
#include <unordered_set>

#include "admin/csv.h"
#include "admin/entry_columns.h"
#include "core/error_line.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A value from the file as a refusal quotes it: its first 80 bytes (a binary file's first line
// can run to megabytes), every byte outside printable ASCII as \xNN, so an escape sequence meant
// for the sysop's terminal, or a stray high byte, is shown, never sent on.
std::string Shown(std::string_view value) {
  return PrintableAscii(value.substr(0, std::min<std::size_t>(value.size(), 80)));
}

// A cell's value: the export's formula guard taken off, blanks around it dropped.
std::string_view CellValue(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'' && UnguardFormula(cell).size() < cell.size()) cell.remove_prefix(1);
  return Trimmed(cell);
}

// Digits only, at most max; nullopt otherwise.
std::optional<std::int64_t> Whole(std::string_view text, std::int64_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::optional<bool> Flag(std::string_view text) {
  std::string lower;
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.empty() || lower == "no" || lower == "n" || lower == "0" || lower == "false") return false;
  if (lower == "yes" || lower == "y" || lower == "1" || lower == "true") return true;
  return std::nullopt;
}

struct NumberRule {
  std::string_view column;
  std::int64_t max;
};
constexpr NumberRule kNumberRules[] = {{"max_baud", 2147483647}, {"hd_megs", 32767}, {"cd_roms", 999}};

// Fills e (a fresh entry) from the row; the reason the row is refused, or an empty text.
struct RowOutcome {
  std::string refusal;
};

RowOutcome BuildEntry(const std::vector<const Column*>& header, std::span<const std::string> cells,
                      const ImportDefaults& defaults, BbsEntry& e) {
  RowOutcome out;
  for (std::string* text : {&e.bbsName, &e.location, &e.sysop, &e.software, &e.node1Phone, &e.node2Phone,
                            &e.netAddress, &e.comment1, &e.comment2, &e.comment3, &e.enteredBy})
    text->clear();
  bool hadEnteredBy = false, hadUpdated = false;
  if (cells.size() != header.size()) {
    out.refusal = std::to_string(cells.size()) + " cells where the header names " + std::to_string(header.size());
    return out;
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    const Column& c = *header[i];
    const std::string_view value = CellValue(cells[i]);
    const std::string name(c.name);
    switch (c.kind) {
      case ColumnKind::kId:
        break;  // a new entry always gets a fresh id
      case ColumnKind::kText: {
        std::string& field = e.*c.text;
        if (!ImportTextInto(field, value)) {
          out.refusal = name + " is not text the PC character set (CP437) can hold";
          return out;
        }
        if (field.size() > c.width) {
          out.refusal = name + " is " + std::to_string(field.size()) + " characters long, at most " +
                        std::to_string(c.width) + " fit";
          return out;
        }
        if (c.text == &BbsEntry::enteredBy) hadEnteredBy = !(e.*c.text).empty();
        break;
      }
      case ColumnKind::kNumber: {
        if (value.empty()) break;
        for (const NumberRule& rule : kNumberRules) {
          if (rule.column != c.name) continue;
          const std::optional<std::int64_t> number = Whole(value, rule.max);
          if (!number) {
            out.refusal = name + " \"" + Shown(value) + "\" is not a whole number from 0 to " + std::to_string(rule.max);
            return out;
          }
          if (c.name == "max_baud") e.maxBaud = static_cast<std::int32_t>(*number);
          if (c.name == "hd_megs") e.hdMegs = static_cast<std::int16_t>(*number);
          if (c.name == "cd_roms") e.cdRoms = static_cast<std::int16_t>(*number);
        }
        break;
      }
      case ColumnKind::kFlag: {
        const std::optional<bool> set = Flag(value);
        if (!set) {
          out.refusal = name + " \"" + Shown(value) + "\" is neither yes nor no";
          return out;
        }
        if (*set) e.flags = static_cast<std::int16_t>(e.flags | c.bit);
        break;
      }
      case ColumnKind::kDate: {
        if (value.empty()) break;
        const std::optional<std::int32_t> day = DayFromIsoDate(value);
        if (!day) {
          out.refusal = name + " \"" + Shown(value) + "\" is not a date in the form YYYY-MM-DD";
          return out;
        }
        e.updated = *day;
        hadUpdated = true;
        break;
      }
    }
  }
  // Required fields in the entry form's order; a blank speed is as missing as a blank name.
  for (const Column& c : Columns()) {
    if (!c.required) continue;
    const bool blank = c.kind == ColumnKind::kText ? (e.*c.text).empty() : [&] {
      for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == &c) return CellValue(cells[i]).empty();
      return true;
    }();
    if (blank) {
      out.refusal = std::string(c.name) + " is required and blank";
      return out;
    }
  }
  if (!hadEnteredBy) e.enteredBy = defaults.enteredBy.substr(0, entry::kEnteredByWidth);
  if (!hadUpdated) e.updated = defaults.today;
  // The duplicate rule compares phones as stored, blank-padded to the field.
  e.node1Phone.resize(entry::kNode1PhoneWidth, ' ');
  e.node2Phone.resize(entry::kNode2PhoneWidth, ' ');
  return out;
}

}  // namespace

namespace {

// Ends the reading of a file whose header is refused.
struct HeaderRefused {};

// The header's columns, or a fileError.
std::vector<const Column*> ReadHeader(std::span<const std::string> names, std::string& fileError) {
  std::vector<const Column*> header;
  for (const std::string& name : names) {
    const Column* c = FindColumn(name);
    if (!c) {
      fileError = "line 1: unknown column \"" + Shown(name) + "\"";
      return {};
    }
    for (const Column* seen : header)
      if (seen == c) {
        fileError = "line 1: column \"" + std::string(c->name) + "\" is named twice";
        return {};
      }
    header.push_back(c);
  }
  return header;
}

}  // namespace

ImportResult ImportCsv(BbsDataFile& data, std::string_view csvText, const ImportDefaults& defaults, bool dryRun) {
  ImportResult result;
  // Under the lock the duplicate check, the ids and the append all see the file as it is; no
  // other node can add between the check and the write. The file is read row by row; nothing is
  // written until its last row has been read, so a syntax error anywhere adds nothing.
  auto checkAndAdd = [&](const DataFileLock* lock) {
    // A dry run creates nothing, not even an empty BRELK.DAT.
    const bool present = data.files().Exists(GlobQuoted(kDataFileName));
    const std::int64_t length = present ? data.files().Open(kDataFileName, OpenMode::kRead)->Size() : 0;
    if (length % static_cast<std::int64_t>(kEntrySize) != 0) {
      result.fileError = std::string(kDataFileName) + " ends in a partial record; run brelk-admin repair first";
      return;
    }
    // Phones as stored (20 bytes); a blank node 2 phone is never compared.
    std::unordered_set<std::string> phones;
    std::int64_t count = 0;
    if (present)
      data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
        phones.insert(codec::GetText(rec, entry::kNode1PhoneOffset, entry::kNode1PhoneWidth));
        std::string node2 = codec::GetText(rec, entry::kNode2PhoneOffset, entry::kNode2PhoneWidth);
        if (HasText(node2)) phones.insert(std::move(node2));
        ++count;
      });
    std::vector<BbsEntry> accepted;
    accepted.reserve(csvText.size() / 200 + 1);
    std::vector<const Column*> header;
    bool haveHeader = false;
    try {
      ForEachCsvRecord(csvText, [&](std::size_t line, std::span<std::string> cells) {
        if (!haveHeader) {
          header = ReadHeader(cells, result.fileError);
          if (!result.fileError.empty()) throw HeaderRefused{};
          haveHeader = true;
          return;
        }
        BbsEntry& e = accepted.emplace_back();
        RowOutcome row = BuildEntry(header, cells, defaults, e);
        if (row.refusal.empty()) {
          const std::string& p1 = e.node1Phone;
          const std::string& p2 = e.node2Phone;
          if (phones.contains(p1) || (HasText(p2) && phones.contains(p2)))
            row.refusal =
                "phone number " + Shown(ExportText(phones.contains(p1) ? p1 : p2)) + " is already in the list";
          else if (count + static_cast<std::int64_t>(accepted.size()) > kMaxEntries)
            row.refusal = "the list already holds 32767 entries, the most it can";
        }
        if (!row.refusal.empty()) {
          result.refused.push_back({line, row.refusal});
          accepted.pop_back();
          return;
        }
        phones.insert(e.node1Phone);
        if (HasText(e.node2Phone)) phones.insert(e.node2Phone);
      });
    } catch (const CsvSyntaxError& e) {
      result.fileError = "line " + std::to_string(e.line()) + ": " + e.what();
    } catch (const HeaderRefused&) {
    }
    if (result.fileError.empty() && !haveHeader) result.fileError = "the file has no header row";
    if (!result.fileError.empty()) {
      result.refused.clear();
      return;
    }
    result.added = accepted.size();
    if (lock == nullptr || accepted.empty()) return;
    data.AppendEntries(*lock, accepted);
    RebuildIndexes(data, *lock);
  };
  if (dryRun)
    checkAndAdd(nullptr);
  else
    data.WithDataLock([&](const DataFileLock& lock) { checkAndAdd(&lock); });
  return result;
}

}  // namespace brelk::admin
