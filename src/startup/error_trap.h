// The one error trap: a file or lock held by another node (error 70) is retried after a pause,
// up to 10 times in a run; any other failure is shown, appended to BRELK.Err with the current
// procedure label and the caller's name, and ends the call.
#pragma once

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

// The four-line entry (each line ended by CR LF) that one failure appends to BRELK.Err.
std::string ErrorLogEntry(int errorNumber, const CalendarDate& date, const TimeOfDay& time,
                          std::string_view procedureLabel, std::string_view userName);

class ErrorTrap : public LockRetryGate {
 public:
  ErrorTrap(Terminal& terminal, CallState& state, Comm& comm, FileSystem& files)
      : terminal_(terminal), state_(state), comm_(comm), files_(files) {}

  // Error 70: while fewer than 10 retries have been made, counts one, pauses 2 seconds (a key
  // on a sysop keyboard ends the pause early) and answers true; then false.
  bool RetryAfterLock() override;
  int RetryCount() const { return retryCount_; }

  // Shows the failure, logs it and ends the call: through ExitToBbs once communications have
  // started, otherwise by throwing EndOfCall with a non-zero code (the message also goes to
  // standard error when there is no console to show it). Never returns.
  [[noreturn]] void Handle(const RunTimeError& error);

 private:
  void AppendLog(int errorNumber);

  Terminal& terminal_;
  CallState& state_;
  Comm& comm_;
  FileSystem& files_;
  int retryCount_ = 0;
};

}  // namespace brelk
