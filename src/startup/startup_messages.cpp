// The start-up failure screens, drawn through the local interpreter as lines of text.
#include "startup/startup_messages.h"

#include "core/error_line.h"
#include "platform/clock.h"

namespace brelk {

namespace {
constexpr PcColour kLightGreen = PcColour::kLightGreen, kLightRed = PcColour::kLightRed;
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

void StartupMessages::Log(std::string_view line) { WriteErrorLine(errors_, line); }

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
  Log("Invalid Usage!  Proper Usage: BRELK <node>  or: BRELK /C");
  PauseSeconds(4);
}

void StartupMessages::SettingsFileMissing(std::string_view fileName) {
  const std::string error = "ERROR: " + std::string(fileName) + " Not Found!";
  Clear();
  Beeps(2);
  Lines(kLightRed, {"", error, ""});
  Lines(kLightGreen, {"Run BRELK /C to create it."});
  Log(error + "  Run BRELK /C to create it.");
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
  Log(error + "  " + detail + "  Run BRELK /C to create it.");
  PauseSeconds(5);
}

void StartupMessages::NodeNotDefined(int node) {
  const std::string error = "ERROR: Node " + std::to_string(node) + " NOT Defined!";
  Clear();
  Beeps(2);
  Lines(kLightRed, {"", error, ""});
  Lines(kLightGreen, {"Run BRELK /C to set it up."});
  Log(error + "  Run BRELK /C to set it up.");
  PauseSeconds(5);
}

void StartupMessages::DropFileNotFound(std::string_view path) {
  const std::string error = "ERROR: " + std::string(path) + " not found or BBS type not recognized";
  Clear();
  Lines(kLightRed, {""});
  FileTextLine(kLightRed, error);
  Lines(kLightRed, {""});
  Log(error);
  terminal_.Flush();
}

void StartupMessages::NoConsoleForLocalCall() {
  const std::string error = "ERROR: A local call (com port 0) needs a console!";
  const std::string detail = "Standard input and output must be a terminal.";
  Clear();
  Lines(kLightRed, {"", error, detail, ""});
  Log(error + "  " + detail);
  terminal_.Flush();
}

void StartupMessages::NoConsoleForLocalTest() {
  Log("ERROR!  Node Specified Not Valid.  Proper Syntax:  <Program> <node>  (local test mode needs a console)");
}

}  // namespace brelk
