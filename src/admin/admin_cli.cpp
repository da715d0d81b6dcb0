// Wiring of the subcommands to the library: options to requests, results to lines and exit
// codes. Every change runs under the data lock, waited for while another node holds it.
#include "admin/admin_cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "admin/check_repair.h"
#include "admin/csv_import.h"
#include "admin/list_export.h"
#include "admin/probe_run.h"
#include "admin/prune.h"
#include "config/settings_files.h"
#include "core/error_line.h"
#include "core/program_title.h"
#include "core/text.h"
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

enum class Command { kList, kImport, kCheck, kRepair, kProbe, kPrune };

struct ListOptions {
  std::string order;  // empty: the list-file order of the settings
  std::string format = "text";
  std::string output;  // empty: standard output
};

struct ImportOptions {
  std::string csvPath;
  bool dryRun = false;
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

// The command line as parsed: the one subcommand given and the options of each.
struct Request {
  Command command = Command::kCheck;
  std::string directory;  // empty: the current one
  ListOptions list;
  ImportOptions import;
  RepairOptions repair;
  ProbeCommandOptions probe;
  PruneCommandOptions prune;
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
  list->add_option("--format", listOptions.format, "text, ansi, csv, json or html (default: text)")
      ->check(CLI::IsMember({"text", "ansi", "csv", "json", "html"}));
  list->add_option("--output", listOptions.output, "write FILE (under a temporary name, then renamed)");

  CLI::App* import = app.add_subcommand("import", "add the rows of a CSV file as new entries");
  import->add_option("FILE", request.import.csvPath, "the CSV file, with a header row naming its columns")->required();
  import->add_flag("--dry-run", request.import.dryRun, "check every row and report, writing nothing");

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

int RunList(DoorDirectory& door, const ListOptions& options, std::ostream& out) {
  const ProgramSettings settings = SettingsIfAny(door.files);
  static const std::map<std::string, ListOrder> kOrders{
      {"name", ListOrder::kName}, {"phone", ListOrder::kPhone}, {"speed", ListOrder::kSpeed}, {"updated", ListOrder::kUpdated}};
  static const std::map<std::string, ListFormat> kFormats{{"text", ListFormat::kText}, {"ansi", ListFormat::kAnsi},
                                                          {"csv", ListFormat::kCsv},   {"json", ListFormat::kJson},
                                                          {"html", ListFormat::kHtml}};
  ListRequest request;
  request.order = options.order.empty() ? (settings.listSortOrder == 2 ? ListOrder::kPhone : ListOrder::kName)
                                        : kOrders.at(options.order);
  request.format = kFormats.at(options.format);
  request.pauseCode = settings.listPauseCode;
  request.boardName = settings.boardName;
  const std::string bytes = ListBytes(ReadWholeRecords(door.files), request);
  if (options.output.empty()) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
  } else {
    door.here.ReplaceWhole(options.output, bytes);
  }
  return kExitOk;
}

int RunImport(DoorDirectory& door, const ImportOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& csvPath = options.csvPath;
  if (!door.here.Exists(GlobQuoted(csvPath))) {
    PrintLine(err, "brelk-admin: " + csvPath + ": no such file");
    return kExitFailure;
  }
  const std::string text = door.here.ReadWhole(csvPath);
  ImportDefaults defaults;
  defaults.enteredBy = FieldText(SettingsIfAny(door.files).sysopAlias);
  if (defaults.enteredBy.empty()) defaults.enteredBy = "Sysop";
  defaults.today = Today();
  const ImportResult result = ImportCsv(door.data, text, defaults, options.dryRun);
  if (!result.fileError.empty()) {
    PrintLine(err, "brelk-admin: " + csvPath + ": " + result.fileError + "; nothing imported");
    return kExitFailure;
  }
  for (const RefusedRow& row : result.refused)
    PrintLine(out, csvPath + ":" + std::to_string(row.line) + ": refused: " + row.reason);
  out << (options.dryRun ? "dry run: would add " : "added ") << result.added << (result.added == 1 ? " entry" : " entries")
      << ", refused " << result.refused.size() << (result.refused.size() == 1 ? " row" : " rows")
      << (options.dryRun ? "; nothing written" : "") << "\n";
  return result.refused.empty() ? kExitOk : kExitProblems;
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
      case Command::kList: return RunList(door, request.list, out);
      case Command::kImport: return RunImport(door, request.import, out, err);
      case Command::kCheck: return RunCheck(door, out);
      case Command::kRepair: return RunRepair(door, request.repair, out);
      case Command::kProbe: return RunProbe(door, request.probe, out, err);
      case Command::kPrune: return RunPrune(door, request.prune, out, err);
    }
  } catch (const RunTimeError& e) {
    return ReportFailure(e, err);
  }
  return kExitFailure;
}

}  // namespace brelk::admin
