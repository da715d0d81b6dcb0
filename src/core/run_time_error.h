// Every type that unwinds the program's stack, in one place: a run-time failure carrying its
// run-time error number (err:: below; caught only by the error trap), the end of the call
// (caught only by start-up's outermost frame, which makes it the exit code), and the end of
// configuration mode when its console is gone. Nothing else is thrown on purpose.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace brelk {

// Run-time error numbers of the error log. Only the ones the program raises are named.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIo = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;  // locked or in use by another node: retried
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const std::string& detail) : std::runtime_error(detail), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// Thrown by ExitToBbs after its steps; main turns it into the process exit code.
struct EndOfCall {
  int exitCode = 0;
};

// Thrown from a configuration-mode wait when the door is asked to end (SIGTERM) or its terminal
// hangs up (SIGHUP): nobody is left to edit with, so configuration mode ends without saving.
struct ConfigurationAbandoned {};

// The one mapping from an operating-system error (errno) to a run-time error number.
int RunTimeErrorNumberFromErrno(int errnoValue);

// Throws RunTimeError for the current errno, naming what was being done.
[[noreturn]] void ThrowErrno(std::string_view doing);

// The error trap's rule for a file or lock held by another node: RetryAfterLock pauses and
// answers true while retries remain. Declared here so every layer can retry without knowing
// the trap.
class LockRetryGate {
 public:
  virtual ~LockRetryGate() = default;
  virtual bool RetryAfterLock() = 0;
};

// Runs op; each error 70 it raises is handed to the gate, and op runs again while the gate allows.
template <class Op>
auto RetryOnLock(LockRetryGate& gate, Op&& op) -> decltype(op()) {
  for (;;) {
    try {
      return op();
    } catch (const RunTimeError& e) {
      if (e.number() != err::kPermissionDenied || !gate.RetryAfterLock()) throw;
    }
  }
}

}  // namespace brelk
