// Row by row: cells (or the defaults standing in for them) to fields through the column table,
// every fault collected in the order a caller meets the fields on the entry form, then the address
// and its phone text, then the duplicate rules.
#include "admin/list_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "admin/csv.h"
#include "core/error_line.h"
#include "database/address_text.h"
#include "database/host_name.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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

struct Service {
  std::string_view name;
  std::uint16_t InternetAddress::*port;
};
constexpr Service kServices[] = {
    {"telnet", &InternetAddress::telnetPort}, {"ssh", &InternetAddress::sshPort}, {"rlogin", &InternetAddress::rloginPort}};

// One service of an address as the list and the messages write it.
std::string ServiceText(const InternetAddress& a, const Service& s) {
  InternetAddress one;
  one.host = a.host;
  one.*s.port = a.*s.port;
  return AddressText(one);
}

std::string AddressKey(const std::string& host, const Service& s, std::uint16_t port) {
  return host + '\n' + std::string(s.name) + '\n' + std::to_string(port);
}

// The parts of the internet address a row gives, gathered from its columns before they are
// checked together.
struct AddressCells {
  const Column* hostColumn = nullptr;
  std::string host;
  std::array<std::optional<std::uint16_t>, 3> ports{};  // in kServices order; 0 = not offered
  const Column* firstOtherColumn = nullptr;              // a port, day or outcome column with a value
  std::int32_t lastAnswered = 0, lastChecked = 0;
  CheckOutcome outcome = CheckOutcome::kNone;
};

std::size_t ServiceIndex(const Column& c) {
  for (std::size_t i = 0; i < std::size(kServices); ++i)
    if (kServices[i].port == c.port) return i;
  return 0;
}

// One row's entry as it is filled, with what is wrong with it so far.
struct RowBuild {
  BbsEntry entry;
  std::vector<std::string> faults;
  std::vector<const Column*> faulty;  // columns whose value was refused: not "blank" as well
  std::vector<std::string> cuts;
  AddressCells address;
  bool hadEnteredBy = false, hadUpdated = false, hadMaxBaud = false;
  // The primary phone was filled from the address and cut to the field: two hosts that share
  // their first 20 characters (one host serving boards on two ports, say) would read as one
  // phone number, so the row is compared by its address instead.
  bool phoneIsCutAddress = false;
};

void ClearTexts(BbsEntry& e) {
  for (std::string* text : {&e.bbsName, &e.location, &e.sysop, &e.software, &e.node1Phone, &e.node2Phone,
                            &e.netAddress, &e.comment1, &e.comment2, &e.comment3, &e.enteredBy})
    text->clear();
}

void ApplyValueInto(const Column& c, std::string_view value, bool cut, RowBuild& row, BbsEntry& e,
                    const std::string& name) {
  switch (c.kind) {
    case ColumnKind::kId: break;  // a new entry always gets a fresh id
    case ColumnKind::kText: {
      std::string& field = e.*c.text;
      if (!ImportTextInto(field, value)) {
        row.faults.push_back(name + " is not text the PC character set (CP437) can hold");
        field.clear();
        break;
      }
      if (field.size() > c.width) {
        const std::string sizes = std::to_string(field.size()) + " to " + std::to_string(c.width);
        if (cut) {
          row.cuts.push_back(name + " cut from " + sizes + " characters");
          field.resize(c.width);
        } else {
          row.faults.push_back(name + " is " + std::to_string(field.size()) + " characters long, at most " +
                               std::to_string(c.width) + " fit");
        }
      }
      if (c.text == &BbsEntry::enteredBy) row.hadEnteredBy = !field.empty();
      break;
    }
    case ColumnKind::kNumber: {
      if (value.empty()) break;
      for (const NumberRule& rule : kNumberRules) {
        if (rule.column != c.name) continue;
        const std::optional<std::int64_t> number = Whole(value, rule.max);
        if (!number) {
          row.faults.push_back(name + " \"" + Shown(value) + "\" is not a whole number from 0 to " +
                               std::to_string(rule.max));
          break;
        }
        if (c.name == "max_baud") {
          e.maxBaud = static_cast<std::int32_t>(*number);
          row.hadMaxBaud = true;
        }
        if (c.name == "hd_megs") e.hdMegs = static_cast<std::int16_t>(*number);
        if (c.name == "cd_roms") e.cdRoms = static_cast<std::int16_t>(*number);
      }
      break;
    }
    case ColumnKind::kFlag: {
      const std::optional<bool> set = Flag(value);
      if (!set)
        row.faults.push_back(name + " \"" + Shown(value) + "\" is neither yes nor no");
      else if (*set)
        e.flags = static_cast<std::int16_t>(e.flags | c.bit);
      break;
    }
    case ColumnKind::kDate: {
      if (value.empty()) break;
      const std::optional<std::int32_t> day = DayFromIsoDate(value);
      if (!day) {
        row.faults.push_back(name + " \"" + Shown(value) + "\" is not a date in the form YYYY-MM-DD");
        break;
      }
      e.updated = *day;
      row.hadUpdated = true;
      break;
    }
    case ColumnKind::kHost:
      row.address.hostColumn = &c;
      row.address.host.assign(value);
      break;
    case ColumnKind::kPort: {
      if (value.empty()) break;
      const std::optional<std::int64_t> port = Whole(value, 65535);
      if (!port) {
        row.faults.push_back(name + " \"" + Shown(value) + "\" is not a port from 1 to 65535 (0 or blank: not offered)");
        break;
      }
      row.address.ports[ServiceIndex(c)] = static_cast<std::uint16_t>(*port);
      if (!row.address.firstOtherColumn) row.address.firstOtherColumn = &c;
      break;
    }
    case ColumnKind::kCheckDay: {
      if (value.empty()) break;
      const std::optional<std::int32_t> day = DayFromIsoDate(value);
      if (!day) {
        row.faults.push_back(name + " \"" + Shown(value) + "\" is not a date in the form YYYY-MM-DD");
        break;
      }
      (c.checkDay == &InternetAddress::lastAnswered ? row.address.lastAnswered : row.address.lastChecked) = *day;
      if (!row.address.firstOtherColumn) row.address.firstOtherColumn = &c;
      break;
    }
    case ColumnKind::kOutcome: {
      if (value.empty()) break;
      const std::optional<CheckOutcome> outcome = OutcomeFromName(value);
      if (!outcome) {
        row.faults.push_back(name + " \"" + Shown(value) + "\" is none of " + OutcomeNameList());
        break;
      }
      row.address.outcome = *outcome;
      if (!row.address.firstOtherColumn) row.address.firstOtherColumn = &c;
      break;
    }
  }
}

// One column's value (already trimmed; a default in place of a blank cell) into the row.
void ApplyValue(const Column& c, std::string_view value, bool cut, RowBuild& row) {
  BbsEntry& e = row.entry;
  const std::string name(c.name);
  const std::size_t faultsBefore = row.faults.size();
  ApplyValueInto(c, value, cut, row, e, name);
  if (row.faults.size() > faultsBefore) row.faulty.push_back(&c);
}

// The row's address from its host and port cells, sealed into the entry; a fault when they do
// not make one.
void BuildAddress(RowBuild& row) {
  AddressCells& cells = row.address;
  if (cells.host.empty()) {
    if (cells.firstOtherColumn) row.faults.push_back(std::string(cells.firstOtherColumn->name) + " is given without a host");
    return;
  }
  const std::string hostName(cells.hostColumn->name);
  const bool portColumns = std::any_of(cells.ports.begin(), cells.ports.end(), [](const auto& p) { return p.has_value(); });
  InternetAddress address;
  if (portColumns) {
    const ParsedHost host = ParseBareHost(cells.host);
    if (!host.problem.empty()) {
      row.faults.push_back(hostName + " \"" + Shown(cells.host) + "\": " + host.problem);
      return;
    }
    address.host = host.host;
    for (std::size_t i = 0; i < cells.ports.size(); ++i) address.*kServices[i].port = cells.ports[i].value_or(0);
    if (address.telnetPort == 0 && address.sshPort == 0 && address.rloginPort == 0) {
      row.faults.push_back(hostName + " " + address.host + " has no port: telnet_port, ssh_port or rlogin_port must hold one");
      return;
    }
  } else {
    TypedAddress typed = ParseAddressText(cells.host);
    if (!typed.address) {
      row.faults.push_back(hostName + " \"" + Shown(cells.host) + "\": " + typed.problem);
      return;
    }
    address = *typed.address;
  }
  address.lastAnswered = cells.lastAnswered;
  address.lastChecked = cells.lastChecked;
  address.lastOutcome = cells.outcome;
  if (!SetInternetAddress(row.entry, address)) row.faults.push_back(hostName + " \"" + Shown(cells.host) + "\" cannot be kept");
}

const std::string* DefaultFor(const ImportRules& rules, const Column* c) {
  for (const ColumnDefault& d : rules.columnDefaults)
    if (d.column == c) return &d.text;
  return nullptr;
}

// The duplicate rules, the limit, and the append: the state of one import under the lock.
class Importer : public RowSink {
 public:
  Importer(const ImportRules& rules, ImportResult& result) : rules_(rules), result_(result) {}

  // What the list holds before the import: phones as stored (20 bytes; a blank node 2 phone is
  // never compared) and the services of each entry's address, the one the checks use.
  void Known(const BbsEntry& e) {
    ++count_;
    Take(e, 0);
  }

  void Row(std::size_t line, std::span<const Column* const> columns, std::span<const std::string> cells,
           std::span<const std::string> sourceFaults) override {
    RowBuild row;
    row.faults.assign(sourceFaults.begin(), sourceFaults.end());
    if (cells.size() != columns.size()) {
      row.faults.push_back(std::to_string(cells.size()) + " cells where the header names " + std::to_string(columns.size()));
      result_.refused.push_back({line, Joined(row.faults)});
      return;
    }
    ClearTexts(row.entry);
    const std::span<const Column> table = Columns();
    std::vector<bool> given(table.size());
    auto indexOf = [&](const Column* c) { return static_cast<std::size_t>(c - table.data()); };
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::string_view value = CellValue(cells[i]);
      if (value.empty())
        if (const std::string* d = DefaultFor(rules_, columns[i])) value = CellValue(*d);
      given[indexOf(columns[i])] = true;
      ApplyValue(*columns[i], value, rules_.cutLongTexts, row);
    }
    for (const ColumnDefault& d : rules_.columnDefaults)
      if (!given[indexOf(d.column)]) {
        given[indexOf(d.column)] = true;
        ApplyValue(*d.column, CellValue(d.text), rules_.cutLongTexts, row);
      }
    BuildAddress(row);
    BbsEntry& e = row.entry;
    // An address stands in for a primary phone not given, as the entry form takes it.
    if (!HasText(e.node1Phone))
      if (const std::optional<InternetAddress> own = ReadInternetAddress(e)) {
        e.node1Phone = PhoneTextForAddress(*own);
        row.phoneIsCutAddress = e.node1Phone.size() > entry::kNode1PhoneWidth;
        e.node1Phone.resize(std::min(e.node1Phone.size(), entry::kNode1PhoneWidth));
      }
    // A refused host is fault enough: the phone it would have filled is not missing as well.
    if (!row.address.host.empty() && !HasText(e.node1Phone)) row.faulty.push_back(FindColumn("node1_phone"));
    // Required fields in the entry form's order; a blank speed is as missing as a blank name.
    for (const Column& c : table) {
      if (!c.required) continue;
      const bool blank = c.kind == ColumnKind::kText ? e.*c.text == "" : !row.hadMaxBaud;
      if (!blank || std::find(row.faulty.begin(), row.faulty.end(), &c) != row.faulty.end()) continue;
      // A row with a host column may give the host in place of the phone.
      const bool hostStands = c.text == &BbsEntry::node1Phone && row.address.hostColumn != nullptr;
      row.faults.push_back(std::string(hostStands ? "host or " : "") + std::string(c.name) + " is required and blank");
    }
    if (!row.hadEnteredBy) e.enteredBy = rules_.enteredBy.substr(0, entry::kEnteredByWidth);
    if (!row.hadUpdated) e.updated = rules_.today;
    // The duplicate rule compares phones as stored, blank-padded to the field.
    e.node1Phone.resize(entry::kNode1PhoneWidth, ' ');
    e.node2Phone.resize(entry::kNode2PhoneWidth, ' ');
    CheckDuplicates(row);
    if (row.faults.empty() && count_ + static_cast<std::int64_t>(accepted_.size()) >= kMaxEntries)
      row.faults.push_back("the list already holds 32767 entries, the most it can");
    if (!row.faults.empty()) {
      result_.refused.push_back({line, Joined(row.faults)});
      return;
    }
    Take(e, line);
    for (std::string& cut : row.cuts) result_.cuts.push_back({line, std::move(cut)});
    accepted_.push_back(std::move(e));
  }

  std::vector<BbsEntry>& accepted() { return accepted_; }

 private:
  static std::string Joined(const std::vector<std::string>& faults) {
    std::string out;
    for (const std::string& f : faults) out += (out.empty() ? "" : "; ") + f;
    return out;
  }

  static std::string Where(std::size_t line, std::string_view what) {
    return line == 0 ? "is already in the list" : "duplicates the " + std::string(what) + " of line " + std::to_string(line);
  }

  // The entry's phones and address services as taken by line, unless an earlier one has them.
  void Take(const BbsEntry& e, std::size_t line) {
    phones_.emplace(e.node1Phone, line);
    if (HasText(e.node2Phone)) phones_.emplace(e.node2Phone, line);
    if (const std::optional<InternetAddress> a = AddressForChecks(e))
      for (const Service& s : kServices)
        if ((*a).*s.port != 0) addresses_.emplace(AddressKey(a->host, s, (*a).*s.port), line);
  }

  void CheckDuplicates(RowBuild& row) {
    const BbsEntry& e = row.entry;
    const std::size_t before = row.faults.size();
    for (const std::string* phone : {&e.node1Phone, &e.node2Phone}) {
      if (phone == &e.node2Phone && !HasText(*phone)) continue;
      if (phone == &e.node1Phone && row.phoneIsCutAddress) continue;
      if (const auto found = phones_.find(*phone); found != phones_.end())
        row.faults.push_back("phone number " + Shown(ExportText(*phone)) + " " + Where(found->second, "phone number"));
    }
    // A phone duplicate is enough: a phone filled from the address names the same line.
    if (row.faults.size() > before) return;
    if (const std::optional<InternetAddress> a = AddressForChecks(e))
      for (const Service& s : kServices) {
        if ((*a).*s.port == 0) continue;
        if (const auto found = addresses_.find(AddressKey(a->host, s, (*a).*s.port)); found != addresses_.end()) {
          row.faults.push_back("address " + ServiceText(*a, s) + " " + Where(found->second, "address"));
          return;
        }
      }
  }

  const ImportRules& rules_;
  ImportResult& result_;
  std::int64_t count_ = 0;
  // The line each phone and address service was taken by; 0 for the list itself.
  std::unordered_map<std::string, std::size_t> phones_, addresses_;
  std::vector<BbsEntry> accepted_;
};

}  // namespace

std::string Shown(std::string_view value) {
  return PrintableAscii(value.substr(0, std::min<std::size_t>(value.size(), 80)));
}

ParsedHost ParseBareHost(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return ParseIpv6Address(text.substr(1, text.size() - 2));
  if (text.find(':') != std::string_view::npos) {
    if (text.find(':') == text.rfind(':') || text.front() == '[')
      return {{}, "a port is given on its own, not after the host"};
    return ParseIpv6Address(text);
  }
  return ParseHostName(text);
}

std::string PhoneTextForAddress(const InternetAddress& a) {
  if (a.telnetPort != 0) {
    InternetAddress telnet;
    telnet.host = a.host;
    telnet.telnetPort = a.telnetPort;
    return AddressText(telnet);
  }
  // The URL form, its port left out when it is the service's own (RFC 4248's default).
  const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  if (a.sshPort != 0) return "ssh://" + host + (a.sshPort == kSshDefaultPort ? "" : ":" + std::to_string(a.sshPort));
  if (a.rloginPort != 0)
    return "rlogin://" + host + (a.rloginPort == kRloginDefaultPort ? "" : ":" + std::to_string(a.rloginPort));
  return host;
}

std::string ColumnDefaultProblem(const ColumnDefault& given) {
  if (given.column->kind == ColumnKind::kId) return "an import always gives each entry a new id";
  RowBuild row;
  ClearTexts(row.entry);
  ApplyValue(*given.column, CellValue(given.text), true, row);
  if (given.column->kind == ColumnKind::kHost && !row.address.host.empty()) {
    // A host default stands alone (with the row's own ports, if any): it must be an address.
    const TypedAddress typed = ParseAddressText(row.address.host);
    if (!typed.address) row.faults.push_back(std::string(given.column->name) + ": " + typed.problem);
  }
  return row.faults.empty() ? std::string() : row.faults.front();
}

ImportResult ImportRows(BbsDataFile& data, const ImportRules& rules, bool dryRun, const RowReader& read) {
  ImportResult result;
  // Under the lock the duplicate checks, the ids and the append all see the file as it is; no
  // other node can add between the check and the write. Nothing is written until the source's
  // last row has been read, so a fault of the file anywhere adds nothing.
  auto checkAndAdd = [&](const DataFileLock* lock) {
    // A dry run creates nothing, not even an empty BRELK.DAT.
    const bool present = data.files().Exists(GlobQuoted(kDataFileName));
    const std::int64_t length = present ? data.files().Open(kDataFileName, OpenMode::kRead)->Size() : 0;
    if (length % static_cast<std::int64_t>(kEntrySize) != 0) {
      result.fileError = std::string(kDataFileName) + " ends in a partial record; run brelk-admin repair first";
      return;
    }
    Importer importer(rules, result);
    if (present) {
      BbsEntry e;
      data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
        DecodeEntryInto(rec, e);
        importer.Known(e);
      });
    }
    result.fileError = read(importer);
    if (!result.fileError.empty()) {
      result.refused.clear();
      result.cuts.clear();
      return;
    }
    result.added = importer.accepted().size();
    if (lock == nullptr || importer.accepted().empty()) return;
    data.AppendEntries(*lock, importer.accepted());
    RebuildIndexes(data, *lock);
  };
  if (dryRun)
    checkAndAdd(nullptr);
  else
    data.WithDataLock([&](const DataFileLock& lock) { checkAndAdd(&lock); });
  return result;
}

}  // namespace brelk::admin
