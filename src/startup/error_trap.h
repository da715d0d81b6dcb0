// The one error trap: a file or lock held by another node (error 70) is retried after a pause,
// up to 10 times in a run; any other failure is shown, appended to BRELK.Err with the current
// procedure label, the caller's name and the reason, and ends the call.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "core/run_time_error.h"
#include "core/call_state.h"
#include "terminal/comm.h"
#include "terminal/terminal.h"

namespace brelk {

inline constexpr int kMaxLockRetries = 10;
inline constexpr const char* kErrorLogName = "BRELK.Err";

// The entry (each line ended by CR LF) that one failure appends to BRELK.Err: the separator,
// the date and time, the error number with the procedure label, the user, and then, so that the
// log alone tells the cause, the reason indented by two blanks, escaped as on standard error.
// An empty reason adds no fifth line.
std::string ErrorLogEntry(int errorNumber, const CalendarDate& date, const TimeOfDay& time,
                          std::string_view procedureLabel, std::string_view userName, std::string_view reason);

// Appends that entry to BRELK.Err in the current directory, dated now. A failure to write it is
// raised as a RunTimeError; the caller decides who is told.
void AppendErrorLog(FileSystem& files, Clock& clock, int errorNumber, std::string_view procedureLabel,
                    std::string_view userName, std::string_view reason);

// The failure's line for standard error (without the "brelk: " prefix): the local screen's
// message, the procedure label and the reason; logProblem, when not empty, says why BRELK.Err
// could not be written.
std::string ErrorTrapLine(int errorNumber, std::string_view procedureLabel, std::string_view reason,
                          std::string_view logProblem);

class ErrorTrap : public LockRetryGate {
 public:
  // errors: standard error as start-up has it, for the one line each failure leaves there.
  ErrorTrap(Terminal& terminal, CallState& state, Comm& comm, FileSystem& files, std::ostream& errors)
      : terminal_(terminal), state_(state), comm_(comm), files_(files), errors_(errors) {}

  // Error 70: while fewer than 10 retries have been made, counts one, pauses 2 seconds (a key
  // on a sysop keyboard ends the pause early) and answers true; then false.
  bool RetryAfterLock() override;
  int RetryCount() const { return retryCount_; }

  // Shows the failure, logs it and ends the call: through ExitToBbs once communications have
  // started, otherwise by throwing EndOfCall with a non-zero code. Every failure also leaves one
  // line on standard error with the procedure label and the reason (the failing file and the
  // system's word for it), and says so when BRELK.Err could not be written. Never returns.
  [[noreturn]] void Handle(const RunTimeError& error);

 private:
  Terminal& terminal_;
  CallState& state_;
  Comm& comm_;
  FileSystem& files_;
  std::ostream& errors_;
  int retryCount_ = 0;
};

}  // namespace brelk
