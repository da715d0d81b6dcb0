// Wiring of the subcommands to the library: options to requests, results to lines and exit
// codes. Every change runs under the data lock, waited for while another node holds it.
#include "admin/admin_cli.h"

#include <langinfo.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "admin/address_edit.h"
#include "admin/check_repair.h"
#include "admin/csv_import.h"
#include "admin/list_export.h"
#include "admin/probe_run.h"
#include "admin/prune.h"
#include "admin/entry_columns.h"
#include "admin/syncterm_import.h"
#include "browse/dialing_directory_file.h"
#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "core/cp437.h"
#include "core/error_line.h"
#include "core/program_title.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/day_number.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_file_system.h"

namespace brelk::admin {

namespace {

// The door's error trap retries a held lock ten times; a sysop's command waits longer, since a
// rebuild of a big list on another node may take a moment, and says once that it waits.
class WaitingGate : public LockRetryGate {
 public:
  explicit WaitingGate(std::ostream& err) : err_(err) {}
  bool RetryAfterLock() override {
    if (tries_ == 0) err_ << "brelk-admin: waiting for " << kDataLockFileName << " (another node is changing the list)" << std::endl;
    if (++tries_ > kTries) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
  }

 private:
  static constexpr int kTries = 600;  // a minute
  std::ostream& err_;
  int tries_ = 0;
};

enum class Command { kList, kImport, kCheck, kRepair, kProbe, kPrune, kSet, kConvertPhoneAddresses, kSettings };

struct ListOptions {
  std::string order;  // empty: the list-file order of the settings
  std::string format = "text";
  std::string output;  // empty: standard output
  std::string charset;  // "utf-8" or "cp437"; empty: the terminal's when the list goes to one
};

struct ImportOptions {
  std::string csvPath;
  std::string format = "csv";
  bool dryRun = false;
  bool cut = false;
  std::vector<std::string> defaults;  // COLUMN=TEXT, as typed
};

struct SetOptions {
  int entryId = 0;
  std::string host;
  int telnetPort = 0, sshPort = 0, rloginPort = 0;
  // Which of the above were given.
  bool hostGiven = false, telnetGiven = false, sshGiven = false, rloginGiven = false;
  bool clear = false;
};

struct ProbeCommandOptions {
  double timeoutSeconds = 5;
  std::size_t jobs = 32;
  std::vector<std::int16_t> ids;
  bool json = false;
};

struct PruneCommandOptions {
  std::int32_t days = 0;
  bool dryRun = false;
};

// Unset options leave their setting as it is; with neither, the settings are printed.
struct SettingsOptions {
  std::optional<std::string> internetAddresses;  // "on" or "off"
  std::optional<std::string> dialingDirectory;   // empty: the default place
};

// The command line as parsed: the one subcommand given and the options of each.
struct Request {
  Command command = Command::kCheck;
  std::string directory;  // empty: the current one
  ListOptions list;
  ImportOptions import;
  RepairOptions repair;
  ProbeCommandOptions probe;
  PruneCommandOptions prune;
  SetOptions set;
  bool convertDryRun = false;
  SettingsOptions settings;
};

// What every subcommand works on: the door directory's files and BBS list, and the files named
// on the command line, which are taken as typed (relative to where brelk-admin was started).
struct DoorDirectory {
  DoorDirectory(const std::string& dir, std::ostream& err) : directory(dir), files(dir), gate(err), data(files, state, gate) {}

  std::string directory;
  LinuxFileSystem files;
  LinuxFileSystem here;
  CallState state;
  WaitingGate gate;
  BbsDataFile data;
};

std::int32_t Today() {
  LinuxClock clock;
  return TodayDayNumber(clock);
}

ProgramSettings SettingsIfAny(FileSystem& files) {
  return files.Exists(GlobQuoted(kProgramSettingsFile)) ? LoadProgramSettings(files) : ProgramSettings{};
}

// Every line brelk-admin prints may quote a path, a value or a stretch of a file, any of which
// can hold any byte; a byte outside printable ASCII leaves as \xNN, so nothing in a CSV file or a
// file name can send an escape sequence to the sysop's terminal or forge a second line.
void PrintLine(std::ostream& to, std::string_view line) { to << PrintableAscii(line) << '\n'; }

// Fills request from argv. Returns the exit code when the run ends at the command line: --help,
// --version, or a usage error, each already reported by CLI11.
std::optional<int> ParseCommandLine(int argc, char** argv, Request& request, std::ostream& out, std::ostream& err) {
  CLI::App app{"brelk-admin: manage Vantrell's BBS list from the shell.\n"
               "Works on the door directory it is run in, or on --dir DIR.",
               "brelk-admin"};
  app.set_version_flag("--version", "brelk-admin (Vantrell) " + std::string(kProgramVersion));
  app.require_subcommand(1);
  app.add_option("--dir", request.directory, "the door directory (default: the current directory)");

  CLI::App* list = app.add_subcommand("list", "write the BBS list (standard output unless --output)");
  ListOptions& listOptions = request.list;
  list->add_option("--order", listOptions.order, "name, phone, speed or updated (default: the list-file order of the settings)")
      ->check(CLI::IsMember({"name", "phone", "speed", "updated"}));
  list->add_option("--format", listOptions.format, "text, ansi, csv, json, html or syncterm (default: text)")
      ->check(CLI::IsMember({"text", "ansi", "csv", "json", "html", "syncterm"}));
  list->add_option("--output", listOptions.output, "write FILE (under a temporary name, then renamed)");
  list->add_option("--charset", listOptions.charset,
                   "utf-8 or cp437, for text, ansi and syncterm (default: the terminal's at a terminal, else cp437)")
      ->check(CLI::IsMember({"utf-8", "cp437"}));

  CLI::App* import = app.add_subcommand("import", "add the rows of a CSV file or a syncterm.lst as new entries");
  import->add_option("FILE", request.import.csvPath, "the CSV file (a header row naming its columns) or syncterm.lst")
      ->required();
  import->add_option("--format", request.import.format, "csv or syncterm (default: csv)")
      ->check(CLI::IsMember({"csv", "syncterm"}));
  import->add_flag("--dry-run", request.import.dryRun, "check every row and report, writing nothing");
  import->add_flag("--cut", request.import.cut, "cut texts too long for their field, with a warning for each");
  import->add_option("--default", request.import.defaults, "COLUMN=TEXT for rows that lack the column or leave it blank");

  CLI::App* set = app.add_subcommand("set", "change the internet address of the entry with entry id ID");
  SetOptions& setOptions = request.set;
  set->add_option("ID", setOptions.entryId, "the entry id (as list --format csv shows it)")
      ->required()
      ->check(CLI::Range(1, 32767));
  CLI::Option* host = set->add_option("--host", setOptions.host, "the host: a name, an IPv4 or an IPv6 address");
  CLI::Option* telnet = set->add_option("--telnet-port", setOptions.telnetPort, "the telnet port; 0: no telnet")
                            ->check(CLI::Range(0, 65535));
  CLI::Option* ssh = set->add_option("--ssh-port", setOptions.sshPort, "the SSH port; 0: no SSH")->check(CLI::Range(0, 65535));
  CLI::Option* rlogin = set->add_option("--rlogin-port", setOptions.rloginPort, "the rlogin port; 0: no rlogin")
                            ->check(CLI::Range(0, 65535));
  set->add_flag("--clear-address", setOptions.clear, "remove the address")->excludes(host, telnet, ssh, rlogin);

  CLI::App* convert = app.add_subcommand("convert-phone-addresses",
                                         "give each entry whose phone field holds its address that address as its own");
  convert->add_flag("--dry-run", request.convertDryRun, "report what would be converted, writing nothing");

  CLI::App* check = app.add_subcommand("check", "check the door's files; exit 1 when anything is wrong");
  CLI::App* repair = app.add_subcommand("repair", "mend what check finds, without losing a byte");
  repair->add_flag("--blank-controls", request.repair.blankControls,
                   "turn each control byte of a stored text into a blank (otherwise reported and left)");
  CLI::App* probe = app.add_subcommand("probe", "check whether each listed BBS still answers, and keep the results");
  probe->add_option("--timeout", request.probe.timeoutSeconds, "seconds for each service, lookup included (default: 5)")
      ->check(CLI::Range(0.1, 600.0));
  probe->add_option("--jobs", request.probe.jobs, "services checked at once (default: 32)")->check(CLI::Range(1, 4096));
  probe->add_option("--id", request.probe.ids, "check only the entry with this entry id (repeatable)")
      ->check(CLI::Range(1, 32767))
      ->allow_extra_args(false);
  probe->add_flag("--json", request.probe.json, "print the results as JSON");
  CLI::App* prune = app.add_subcommand("prune", "kill the entries whose address has not answered for DAYS days");
  prune->add_option("--not-answered-for", request.prune.days, "days without an answer (at least 1)")
      ->required()
      ->check(CLI::Range(1, 100000));
  prune->add_flag("--dry-run", request.prune.dryRun, "list the entries, writing nothing");
  CLI::App* settings = app.add_subcommand("settings", "print the program settings, or change those given");
  std::string internet, dialing;
  CLI::Option* internetOption =
      settings->add_option("--internet-addresses", internet, "on or off: entries carry internet addresses")
          ->check(CLI::IsMember({"on", "off"}));
  CLI::Option* dialingOption = settings->add_option(
      "--dialing-directory", dialing, "the SyncTERM list's path (\"\": SYNCTERM.LST beside the ASCII list file)");
  // CLI11's refusals quote the argument as typed; its own hint after the first line stays as it is.
  app.failure_message([](const CLI::App* parsed, const CLI::Error& e) {
    const std::string what = e.what();
    return PrintableAscii(what) + CLI::FailureMessage::simple(parsed, e).substr(what.size());
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitFailure;
  }
  // require_subcommand(1) leaves exactly one of them set.
  if (*list) request.command = Command::kList;
  if (*import) request.command = Command::kImport;
  if (*check) request.command = Command::kCheck;
  if (*repair) request.command = Command::kRepair;
  if (*probe) request.command = Command::kProbe;
  if (*prune) request.command = Command::kPrune;
  if (*set) request.command = Command::kSet;
  if (*convert) request.command = Command::kConvertPhoneAddresses;
  setOptions.hostGiven = host->count() > 0;
  setOptions.telnetGiven = telnet->count() > 0;
  setOptions.sshGiven = ssh->count() > 0;
  setOptions.rloginGiven = rlogin->count() > 0;
  if (*settings) {
    request.command = Command::kSettings;
    if (internetOption->count() != 0) request.settings.internetAddresses = internet;
    if (dialingOption->count() != 0) request.settings.dialingDirectory = dialing;
  }
  return std::nullopt;
}

// A --dir that is no directory is refused before anything is opened there. The error_code form:
// a directory that cannot even be looked at is a line like any other, not an exception that ends
// the program with the path as the library words it.
bool DirectoryUsable(const std::string& directory, std::ostream& err) {
  std::error_code looked;
  if (directory.empty() || std::filesystem::is_directory(directory, looked)) return true;
  const bool absent =
      !looked || looked == std::errc::no_such_file_or_directory || looked == std::errc::not_a_directory;
  PrintLine(err, "brelk-admin: " + directory + ": " + (absent ? std::string("no such directory") : looked.message()));
  return false;
}

// Whether the terminal standard output is on shows UTF-8, by the locale's character set as
// LC_ALL, LC_CTYPE and LANG choose it. A locale that is not installed leaves the C locale's
// ASCII, and the list's bytes as they are. The program's own locale is put back: nothing else
// brelk-admin writes depends on it.
bool TerminalTakesUtf8() {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const bool utf8 = std::setlocale(LC_CTYPE, "") && std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  std::setlocale(LC_CTYPE, before.c_str());
  return utf8;
}

int RunList(DoorDirectory& door, const ListOptions& options, std::ostream& out, std::ostream& err) {
  static const std::map<std::string, ListOrder> kOrders{
      {"name", ListOrder::kName}, {"phone", ListOrder::kPhone}, {"speed", ListOrder::kSpeed}, {"updated", ListOrder::kUpdated}};
  static const std::map<std::string, ListFormat> kFormats{{"text", ListFormat::kText}, {"ansi", ListFormat::kAnsi},
                                                          {"csv", ListFormat::kCsv},   {"json", ListFormat::kJson},
                                                          {"html", ListFormat::kHtml}, {"syncterm", ListFormat::kSyncTerm}};
  ListRequest request;
  request.format = kFormats.at(options.format);
  if (!options.charset.empty() && !IsCp437Format(request.format)) {
    PrintLine(err, "brelk-admin: --charset: the " + options.format + " format is always UTF-8");
    return kExitFailure;
  }
  const ProgramSettings settings = SettingsIfAny(door.files);
  request.order = options.order.empty() ? (settings.listSortOrder == 2 ? ListOrder::kPhone : ListOrder::kName)
                                        : kOrders.at(options.order);
  request.pauseCode = settings.listPauseCode;
  request.boardName = settings.boardName;
  std::string bytes = ListBytes(ReadWholeRecords(door.files), request);
  // A CP437 list shown on a UTF-8 terminal would be mojibake; a file or a pipe gets the door's
  // own bytes unless --charset says otherwise. Control bytes stay, so the ansi list's escape
  // sequences and every CR LF still work on the terminal. The terminal is asked about only when
  // out is the process's standard output, not some other stream RunAdmin was handed.
  bool utf8 = options.charset == "utf-8";
  if (options.charset.empty() && IsCp437Format(request.format) && options.output.empty() && &out == &std::cout &&
      ::isatty(STDOUT_FILENO) == 1)
    utf8 = TerminalTakesUtf8();
  if (utf8) bytes = cp437::ToUtf8(bytes, true);
  if (options.output.empty()) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
  } else {
    door.here.ReplaceWhole(options.output, bytes);
  }
  return kExitOk;
}

// The --default texts as the import takes them; false, with the refusal printed, for a column
// that is not one or a text it cannot take.
bool ColumnDefaults(const std::vector<std::string>& given, std::vector<ColumnDefault>& out, std::ostream& err) {
  for (const std::string& text : given) {
    const std::size_t equal = text.find('=');
    const Column* column = equal == std::string::npos ? nullptr : FindColumn(text.substr(0, equal));
    if (!column) {
      PrintLine(err, "brelk-admin: --default " + text + ": give COLUMN=TEXT with a column of list --format csv");
      return false;
    }
    ColumnDefault d{column, text.substr(equal + 1)};
    if (const std::string problem = ColumnDefaultProblem(d); !problem.empty()) {
      PrintLine(err, "brelk-admin: --default " + text + ": " + problem);
      return false;
    }
    out.push_back(std::move(d));
  }
  return true;
}

int RunImport(DoorDirectory& door, const ImportOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& csvPath = options.csvPath;
  ImportRules rules;
  rules.cutLongTexts = options.cut;
  if (!ColumnDefaults(options.defaults, rules.columnDefaults, err)) return kExitFailure;
  if (!door.here.Exists(GlobQuoted(csvPath))) {
    PrintLine(err, "brelk-admin: " + csvPath + ": no such file");
    return kExitFailure;
  }
  const std::string text = door.here.ReadWhole(csvPath);
  rules.enteredBy = FieldText(SettingsIfAny(door.files).sysopAlias);
  if (rules.enteredBy.empty()) rules.enteredBy = "Sysop";
  rules.today = Today();
  const ImportResult result = options.format == "syncterm" ? ImportSyncTermList(door.data, text, rules, options.dryRun)
                                                           : ImportCsv(door.data, text, rules, options.dryRun);
  if (!result.fileError.empty()) {
    PrintLine(err, "brelk-admin: " + csvPath + ": " + result.fileError + "; nothing imported");
    return kExitFailure;
  }
  // In the file's order: the refusals of each line and the cuts made in rows that were added.
  std::vector<std::pair<std::size_t, std::string>> lines;
  for (const RefusedRow& row : result.refused) lines.emplace_back(row.line, "refused: " + row.reason);
  for (const CutText& cut : result.cuts) lines.emplace_back(cut.line, "warning: " + cut.note);
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, said] : lines) PrintLine(out, csvPath + ":" + std::to_string(line) + ": " + said);
  out << (options.dryRun ? "dry run: would add " : "added ") << result.added << (result.added == 1 ? " entry" : " entries")
      << ", refused " << result.refused.size() << (result.refused.size() == 1 ? " row" : " rows")
      << (options.dryRun ? "; nothing written" : "") << "\n";
  if (result.refused.empty()) return kExitOk;
  return result.added == 0 ? kExitProblems : kExitSomeRefused;
}

int RunCheck(DoorDirectory& door, std::ostream& out) {
  // Under the lock, so a door between its append and its index rebuild is not taken for a
  // fault; a directory this user may not write (no lock file can be made) is checked without.
  std::vector<std::string> problems;
  const std::int32_t today = Today();
  if (::access(door.directory.empty() ? "." : door.directory.c_str(), W_OK) == 0)
    door.data.WithDataLock([&](const DataFileLock&) { problems = CheckDoorFiles(door.files, today); });
  else
    problems = CheckDoorFiles(door.files, today);
  for (const std::string& p : problems) PrintLine(out, p);
  if (problems.empty()) out << "no problems found\n";
  return problems.empty() ? kExitOk : kExitProblems;
}

int RunRepair(DoorDirectory& door, const RepairOptions& options, std::ostream& out) {
  const RepairReport report = RepairDoorFiles(door.data, Today(), options);
  for (const std::string& d : report.done) PrintLine(out, "mended: " + d);
  for (const std::string& l : report.left) PrintLine(out, "not mended: " + l);
  if (report.done.empty() && report.left.empty()) out << "nothing to mend\n";
  return report.left.empty() ? kExitOk : kExitProblems;
}

int RunSet(DoorDirectory& door, const SetOptions& options, std::ostream& out, std::ostream& err) {
  AddressChange change;
  change.clear = options.clear;
  if (options.hostGiven) change.host = options.host;
  if (options.telnetGiven) change.telnetPort = static_cast<std::uint16_t>(options.telnetPort);
  if (options.sshGiven) change.sshPort = static_cast<std::uint16_t>(options.sshPort);
  if (options.rloginGiven) change.rloginPort = static_cast<std::uint16_t>(options.rloginPort);
  const std::string id = "entry " + std::to_string(options.entryId);
  if (!change.clear && !change.host && !change.telnetPort && !change.sshPort && !change.rloginPort) {
    PrintLine(err, "brelk-admin: set " + std::to_string(options.entryId) +
                       ": nothing to change (give --host, a --*-port or --clear-address)");
    return kExitFailure;
  }
  const AddressEdit edit = SetEntryAddress(door.data, static_cast<std::int16_t>(options.entryId), change);
  const std::string who = id + " (" + ExportText(edit.name) + ")";
  const std::string address = edit.after ? AddressText(*edit.after) : std::string("no address");
  switch (edit.outcome) {
    case AddressEdit::Outcome::kNoSuchEntry: PrintLine(out, "no entry has entry id " + std::to_string(options.entryId)); return kExitProblems;
    case AddressEdit::Outcome::kRefused: PrintLine(out, who + ": not changed: " + edit.problem); return kExitProblems;
    case AddressEdit::Outcome::kUnchanged: PrintLine(out, who + ": already " + address); return kExitOk;
    case AddressEdit::Outcome::kChanged: PrintLine(out, who + ": now " + address); return kExitOk;
  }
  return kExitFailure;
}

int RunConvertPhoneAddresses(DoorDirectory& door, bool dryRun, std::ostream& out) {
  const std::vector<PhoneAddress> found = ConvertPhoneAddresses(door.data, dryRun);
  std::size_t moved = 0;
  for (const PhoneAddress& p : found) {
    const std::string who = "entry " + std::to_string(p.entryId) + " (" + ExportText(p.name) + "), " + p.field + " " +
                            ExportText(p.phoneText);
    if (p.moved) {
      ++moved;
      PrintLine(out, who + (dryRun ? ": would get" : ": now has") + " the address " + AddressText(p.address));
    } else {
      PrintLine(out, who + ": left as it is: " + p.why);
    }
  }
  out << (dryRun ? "dry run: would convert " : "converted ") << moved << (moved == 1 ? " entry" : " entries")
      << (dryRun ? "; nothing written" : "") << "\n";
  return moved == found.size() ? kExitOk : kExitProblems;
}

// Every program setting as a line "name: value" ("name:" alone when blank), in the record's order;
// texts as stored, trailing blanks dropped.
std::vector<std::string> SettingsLines(const ProgramSettings& s) {
  const auto line = [](std::string_view name, const std::string& value) {
    return std::string(name) + (value.empty() ? ":" : ": " + value);
  };
  std::string dialing = FieldText(s.dialingDirectory);
  if (dialing.empty()) {
    const std::string path = DialingDirectoryPath(s);
    dialing = path.empty() ? "(blank, and no list file is named: none is written)" : "(blank, so " + path + ")";
  }
  return {
      line("board_name", FieldText(s.boardName)),
      line("sysop_real_name", FieldText(s.sysopRealName)),
      line("sysop_alias", FieldText(s.sysopAlias)),
      line("node_count", std::to_string(s.nodeCount)),
      line("drop_file_name", FieldText(s.dropFileName)),
      line("boot_user_message", FieldText(s.bootUserMessage)),
      line("hang_up_message", FieldText(s.hangUpMessage)),
      line("internet_addresses", InternetAddressesOn(s) ? "on" : "off"),
      line("dialing_directory", dialing),
      line("sysop_sec_level", std::to_string(s.sysopSecLevel)),
      line("list_sort_order", std::to_string(s.listSortOrder) + (s.listSortOrder == 2 ? " (phone)" : " (name)")),
      line("ansi_list_file", FieldText(s.ansiListFile)),
      line("ascii_list_file", FieldText(s.asciiListFile)),
      line("list_pause_code", FieldText(s.listPauseCode)),
  };
}

// QOVCFG.DAT as the door reads it. A file shorter than its record is refused, as the door's
// start-up refuses it: its settings would read as blanks, and a change would hide the damage.
// Written in place, as brelk /C writes it; a call reads the settings once, as it starts.
int RunSettings(DoorDirectory& door, const SettingsOptions& options, std::ostream& out, std::ostream& err) {
  if (!door.files.Exists(GlobQuoted(kProgramSettingsFile))) {
    PrintLine(err, std::string("brelk-admin: ") + kProgramSettingsFile + ": no such file (brelk /C makes it)");
    return kExitFailure;
  }
  if (const std::int64_t length = ProgramSettingsFileLength(door.files);
      length < static_cast<std::int64_t>(ProgramSettings::kSize)) {
    PrintLine(err, std::string("brelk-admin: ") + kProgramSettingsFile + " is " + std::to_string(length) +
                       " bytes, not " + std::to_string(ProgramSettings::kSize) + " (brelk-admin repair pads it)");
    return kExitFailure;
  }
  ProgramSettings settings = LoadProgramSettings(door.files);
  if (!options.internetAddresses && !options.dialingDirectory) {
    for (const std::string& line : SettingsLines(settings)) PrintLine(out, line);
    return kExitOk;
  }
  if (const std::optional<std::string>& path = options.dialingDirectory) {
    // Refused rather than cut or blanked: a shorter path would name another file.
    if (path->size() > program_layout::kDialingDirectoryWidth) {
      PrintLine(err, "brelk-admin: --dialing-directory " + *path + ": " + std::to_string(path->size()) +
                         " bytes long; " + kProgramSettingsFile + " keeps at most " +
                         std::to_string(program_layout::kDialingDirectoryWidth));
      return kExitFailure;
    }
    if (std::any_of(path->begin(), path->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      PrintLine(err, "brelk-admin: --dialing-directory " + *path + ": a path with control bytes is refused");
      return kExitFailure;
    }
    settings.dialingDirectory = *path;
  }
  if (options.internetAddresses) settings.internetAddresses = *options.internetAddresses == "on" ? -1 : 0;
  SaveProgramSettings(door.files, settings);
  // The lines of what was changed, as they now read.
  for (const std::string& line : SettingsLines(settings))
    if ((options.internetAddresses && line.starts_with("internet_addresses:")) ||
        (options.dialingDirectory && line.starts_with("dialing_directory:")))
      PrintLine(out, line);
  return kExitOk;
}

// A file or lock failure of any subcommand: one line, and the usage-or-file-error exit code.
int ReportFailure(const RunTimeError& e, std::ostream& err) {
  if (e.number() == err::kPermissionDenied)
    err << "brelk-admin: the BBS list stayed locked by another node (" << kDataLockFileName << "); try again\n";
  else
    PrintLine(err, "brelk-admin: " + std::string(e.what()) + " (error " + std::to_string(e.number()) + ")");
  return kExitFailure;
}

// The subcommands run from cron refuse a directory that holds neither the list nor the program
// settings, rather than make an empty list in the wrong place.
bool IsDoorDirectory(DoorDirectory& door, std::ostream& err) {
  if (door.files.Exists(GlobQuoted(kDataFileName)) || door.files.Exists(GlobQuoted(kProgramSettingsFile))) return true;
  PrintLine(err, "brelk-admin: " + (door.directory.empty() ? std::string(".") : door.directory) +
                     ": not a door directory (no " + kDataFileName + " or " + kProgramSettingsFile + ")");
  return false;
}

// Lines of the probe and prune reports are UTF-8 without control characters already (names as
// the CSV export writes them), so they are not escaped as PrintLine would.
void PrintLines(std::ostream& to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) to << line << '\n';
}

int RunProbe(DoorDirectory& door, const ProbeCommandOptions& options, std::ostream& out, std::ostream& err) {
  if (!IsDoorDirectory(door, err)) return kExitFailure;
  if (const std::string refusal = MakeRoomForJobs(options.jobs); !refusal.empty()) {
    PrintLine(err, "brelk-admin: " + refusal);
    return kExitFailure;
  }
  const auto started = std::chrono::steady_clock::now();
  ProbeRunOptions run;
  run.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(options.timeoutSeconds * 1000.0 + 0.5));
  run.jobs = options.jobs;
  run.ids = options.ids;
  ProbeRunReport report = CheckList(door.data, run);
  for (std::int16_t id : report.unknownIds) err << "brelk-admin: --id " << id << ": no entry has this id\n";
  for (std::int16_t id : report.idsWithoutAddress)
    err << "brelk-admin: --id " << id << ": the entry has no internet address\n";
  if (!report.unknownIds.empty() || !report.idsWithoutAddress.empty()) return kExitFailure;
  // The results are printed even when they could not be kept: the checks were made.
  std::optional<RunTimeError> failed;
  try {
    StoreResults(door.data, report, Today());
  } catch (const RunTimeError& e) {
    failed = e;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (options.json)
    out << ProbeReportJson(report, elapsed);
  else
    PrintLines(out, ProbeReportLines(report, elapsed));
  out.flush();
  return failed ? ReportFailure(*failed, err) : kExitOk;
}

int RunPrune(DoorDirectory& door, const PruneCommandOptions& options, std::ostream& out, std::ostream& err) {
  if (!IsDoorDirectory(door, err)) return kExitFailure;
  PruneOptions prune;
  prune.notAnsweredForDays = options.days;
  prune.today = Today();
  prune.dryRun = options.dryRun;
  const PruneReport report = PruneList(door.data, prune);
  if (!report.refusal.empty()) {
    PrintLine(err, "brelk-admin: " + report.refusal + "; move it away (or import it) and prune again");
    return kExitFailure;
  }
  PrintLines(out, PruneReportLines(report, prune));
  return kExitOk;
}

}  // namespace

int RunAdmin(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Request request;
  if (const std::optional<int> ended = ParseCommandLine(argc, argv, request, out, err)) return *ended;
  if (!DirectoryUsable(request.directory, err)) return kExitFailure;
  DoorDirectory door(request.directory, err);
  try {
    switch (request.command) {
      case Command::kList: return RunList(door, request.list, out, err);
      case Command::kImport: return RunImport(door, request.import, out, err);
      case Command::kCheck: return RunCheck(door, out);
      case Command::kRepair: return RunRepair(door, request.repair, out);
      case Command::kProbe: return RunProbe(door, request.probe, out, err);
      case Command::kPrune: return RunPrune(door, request.prune, out, err);
      case Command::kSet: return RunSet(door, request.set, out, err);
      case Command::kConvertPhoneAddresses: return RunConvertPhoneAddresses(door, request.convertDryRun, out);
      case Command::kSettings: return RunSettings(door, request.settings, out, err);
    }
  } catch (const RunTimeError& e) {
    return ReportFailure(e, err);
  }
  return kExitFailure;
}

}  // namespace brelk::admin
