// The start-up failure screens, drawn through the local interpreter as lines of text.
#include "startup/startup_messages.h"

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

void StartupMessages::Log(std::string_view line) {
  if (noConsole_) errors_ << "brelk: " << line << '\n' << std::flush;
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
  Lines(kLightRed, {"", error, ""});
  Log(error);
  terminal_.Flush();
}

void StartupMessages::NoConsoleForLocalTest() {
  Log("ERROR!  Node Specified Not Valid.  Proper Syntax:  <Program> <node>  (local test mode needs a console)");
}

}  // namespace brelk
