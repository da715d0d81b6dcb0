// The start-up failure screens, drawn through the local interpreter as lines of text, and their
// BRELK.Err entries: the run-time error number nearest the failure, a label naming the step, and
// the standard-error line as the reason.
#include "startup/startup_messages.h"

#include "config/settings_files.h"
#include "core/run_time_error.h"
#include "platform/clock.h"
#include "startup/error_trap.h"

namespace brelk {

namespace {
constexpr PcColour kLightGreen = PcColour::kLightGreen, kLightRed = PcColour::kLightRed;

// These steps run before the call sets its first procedure label ("Initialize") and set none
// themselves, so that a failure the trap takes there keeps the empty label; their own entries
// name them with these. A settings file's step is "Read " and the file's name.
constexpr std::string_view kReadDropFile = "Read Drop File";
constexpr std::string_view kLocalTest = "Local Test";
constexpr std::string_view kLocalCall = "Local Call";

std::string ReadStep(std::string_view fileName) { return "Read " + std::string(fileName); }
}  // namespace

void StartupMessages::Clear() {
  Platform& p = terminal_.platform();
  p.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
  terminal_.Interpreter().MoveTo(Pos{1, 1});
  p.screen.SetCursor(1, 1);
}

void StartupMessages::Beeps(int n) {
  for (int i = 0; i < n; ++i) terminal_.platform().presenters.Beep();
}

void StartupMessages::Lines(PcColour fg, std::initializer_list<std::string_view> lines) {
  terminal_.Interpreter().SetAttribute(Attribute(fg, PcColour::kBlack));
  for (std::string_view line : lines) {
    std::string text(line);
    text += "\r\n";
    terminal_.LocalWrite(text);
  }
}

// A path from the settings files may hold any byte: in the cells its control bytes show as their
// glyphs, where fed to the interpreter an ESC [2J in it would clear the message away.
void StartupMessages::FileTextLine(PcColour fg, std::string_view line) {
  AnsiInterpreter& local = terminal_.Interpreter();
  const std::uint8_t attr = Attribute(fg, PcColour::kBlack);
  local.SetAttribute(attr);
  std::size_t at = 0;
  do {
    terminal_.LocalPutText(Pos{1, local.Row()}, line.substr(at, LocalScreen::kCols), attr);
    terminal_.LocalWrite("\r\n");
    at += LocalScreen::kCols;
  } while (at < line.size());
}

void StartupMessages::Report(int errorNumber, std::string_view procedureLabel, std::string_view line) {
  WriteErrorLine(errors_, line);
  // Where the line reaches the BBS's log it has always been the one record of these failures.
  if (lines_ != ErrorLines::kSilenced) return;
  Platform& p = terminal_.platform();
  try {
    AppendErrorLog(p.files, p.clock, errorNumber, procedureLabel, userName_, line);
  } catch (const RunTimeError&) {
    // A failure while logging is never logged, and standard error reaches nobody: the exit
    // code is all the BBS learns, as before.
  }
}

// The pause lets the sysop read the screen; without a console nobody reads it, and the BBS would
// only be kept waiting.
void StartupMessages::PauseSeconds(int seconds) {
  if (noConsole_) {
    terminal_.Flush();
    return;
  }
  terminal_.Pause(TicksForSeconds(seconds));
}

void StartupMessages::InvalidUsage() {
  Clear();
  Beeps(1);
  Lines(kLightRed, {"", "Invalid Usage!"});
  Lines(kLightGreen, {"", "Proper Usage: BRELK <node>", "          or: BRELK /C"});
  // The usage text answers a command line: no failure, never logged.
  WriteErrorLine(errors_, "Invalid Usage!  Proper Usage: BRELK <node>  or: BRELK /C");
  PauseSeconds(4);
}

void StartupMessages::SettingsFileMissing(std::string_view fileName) {
  const std::string error = "ERROR: " + std::string(fileName) + " Not Found!";
  Clear();
  Beeps(2);
  Lines(kLightRed, {"", error, ""});
  Lines(kLightGreen, {"Run BRELK /C to create it."});
  Report(err::kFileNotFound, ReadStep(fileName), error + "  Run BRELK /C to create it.");
  PauseSeconds(5);
}

void StartupMessages::SettingsFileDamaged(std::string_view fileName, std::int64_t length, std::size_t recordSize) {
  const std::string error = "ERROR: " + std::string(fileName) + " Is Damaged!";
  const std::string detail = "It holds " + std::to_string(length) + " bytes, less than one " +
                             std::to_string(recordSize) + "-byte record.";
  Clear();
  Beeps(2);
  Lines(kLightRed, {"", error, detail, ""});
  Lines(kLightGreen, {"Run BRELK /C to create it."});
  Report(err::kInputPastEnd, ReadStep(fileName), error + "  " + detail + "  Run BRELK /C to create it.");
  PauseSeconds(5);
}

void StartupMessages::NodeNotDefined(int node) {
  const std::string error = "ERROR: Node " + std::to_string(node) + " NOT Defined!";
  Clear();
  Beeps(2);
  Lines(kLightRed, {"", error, ""});
  Lines(kLightGreen, {"Run BRELK /C to set it up."});
  Report(err::kBadRecordNumber, ReadStep(kNodeSettingsFile), error + "  Run BRELK /C to set it up.");
  PauseSeconds(5);
}

void StartupMessages::DropFileNotFound(std::string_view path) {
  const std::string error = "ERROR: " + std::string(path) + " not found or BBS type not recognized";
  Clear();
  Lines(kLightRed, {""});
  FileTextLine(kLightRed, error);
  Lines(kLightRed, {""});
  Report(err::kFileNotFound, kReadDropFile, error);
  terminal_.Flush();
}

void StartupMessages::NoConsoleForLocalCall() {
  const std::string error = "ERROR: A local call (com port 0) needs a console!";
  const std::string detail = "Standard input and output must be a terminal.";
  Clear();
  Lines(kLightRed, {"", error, detail, ""});
  Report(err::kDeviceUnavailable, kLocalCall, error + "  " + detail);
  terminal_.Flush();
}

void StartupMessages::NoConsoleForLocalTest() {
  Report(err::kDeviceUnavailable, kLocalTest,
         "ERROR!  Node Specified Not Valid.  Proper Syntax:  <Program> <node>  (local test mode needs a console)");
}

}  // namespace brelk
