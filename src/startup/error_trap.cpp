// The error trap's screens, the BRELK.Err entry and the ways the program ends after a failure.
// The trap switches supervision off before its screens: the call is ending, and a time or
// carrier check inside them must not end it before the failure is logged.
#include "startup/error_trap.h"

#include <algorithm>
#include <string>

#include "core/error_line.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
constexpr int kErrorExitCode = 1;
constexpr std::uint8_t kLightRedOnBlack = Attribute(PcColour::kLightRed, PcColour::kBlack);

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

std::string ErrorLogEntry(int errorNumber, const CalendarDate& date, const TimeOfDay& time,
                          std::string_view procedureLabel, std::string_view userName, std::string_view reason) {
  std::string year = std::to_string(date.year);
  year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
  std::string entry(78, '=');
  entry += "\r\n";
  entry += "On " + TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + year + " at " + TwoDigits(time.hour) +
           ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) + "\r\n";
  entry += "An Error  " + std::to_string(errorNumber) + "  occured in procedure ";
  entry += procedureLabel;
  entry += "\r\n";
  entry += "User: ";
  entry += userName;
  entry += "\r\n";
  if (!reason.empty()) {
    entry += "  ";
    entry += PrintableAscii(reason);
    entry += "\r\n";
  }
  return entry;
}

void AppendErrorLog(FileSystem& files, Clock& clock, int errorNumber, std::string_view procedureLabel,
                    std::string_view userName, std::string_view reason) {
  files.Append(kErrorLogName, ErrorLogEntry(errorNumber, clock.Today(), clock.Now(), procedureLabel, userName, reason));
}

std::string ErrorTrapLine(int errorNumber, std::string_view procedureLabel, std::string_view reason,
                          std::string_view logProblem) {
  std::string line = "An Error #" + std::to_string(errorNumber);
  line += logProblem.empty() ? " has occured and has been logged!" : " has occured!";
  line += " Procedure: ";
  line += procedureLabel.empty() ? std::string_view("(none yet)") : procedureLabel;
  line += ". Reason: ";
  line += reason;
  if (!logProblem.empty()) {
    line += ". Not logged: cannot write ";
    line += kErrorLogName;
    line += ": ";
    line += logProblem;
  }
  return line;
}

bool ErrorTrap::RetryAfterLock() {
  if (retryCount_ >= kMaxLockRetries) return false;
  ++retryCount_;
  terminal_.Pause(TicksForSeconds(2));
  return true;
}

void ErrorTrap::Handle(const RunTimeError& error) {
  terminal_.SetHooks(nullptr);
  Platform& platform = terminal_.platform();
  const std::string number = std::to_string(error.number());
  const std::string message = "An Error #" + number + " has occured and has been logged!";

  AnsiInterpreter& local = terminal_.Interpreter();
  local.SetAttribute(kLightRedOnBlack);
  platform.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, kLightRedOnBlack);
  local.MoveTo(Pos{1, 1});
  platform.screen.SetCursor(1, 1);
  if (state_.commStarted) {
    terminal_.TerminalClear();
    local.SetAttribute(kLightRedOnBlack);  // the clear reset the local colours
  }
  terminal_.LocalWrite(message + "\r\n");
  // The reason, for the sysop alone, straight into the cells: a path's control bytes show as
  // their glyphs and cannot act as escape sequences on the local screen.
  const std::string_view reason = error.what();
  terminal_.LocalPutText(Pos{1, 2}, reason.substr(0, std::min<std::size_t>(reason.size(), LocalScreen::kCols)), kLightRedOnBlack);
  if (state_.commStarted) {
    ColourPrintAt(terminal_, "An ^Error #" + number + "^ has occured and has been logged!", Pos{0, 10},
                  PcColour::kBrightWhite, PcColour::kBlack);
    ColourPrintAt(terminal_, "Shutting the door ^Immediately!^", Pos{0, 12}, PcColour::kBrightWhite, PcColour::kBlack);
  }
  // The pause lets the sysop or the caller read the screens; before communications start with
  // no console nobody reads them, and the BBS would only be kept waiting.
  if (state_.commStarted || platform.presenters.HasConsole())
    terminal_.Pause(TicksForSeconds(5));
  else
    terminal_.Flush();

  std::string logProblem;
  try {
    AppendErrorLog(files_, platform.clock, error.number(), state_.procedureLabel, state_.caller.userName, reason);
  } catch (const RunTimeError& logError) {
    // A failure while logging ends the program at once, unlogged; the line is still given back.
    logProblem = logError.what();
  }
  WriteErrorLine(errors_, ErrorTrapLine(error.number(), state_.procedureLabel, reason, logProblem));
  // A door that failed says so to the BBS, whether or not the caller was connected.
  if (state_.commStarted) comm_.ExitToBbs(kErrorExitCode);
  throw EndOfCall{kErrorExitCode};
}

}  // namespace brelk
