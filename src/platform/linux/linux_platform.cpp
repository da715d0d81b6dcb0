// Which console the run has, decided once before anything is drawn.
#include "platform/linux/linux_platform.h"

#include <unistd.h>

namespace brelk {

namespace {
std::unique_ptr<LinuxConsole> ConsoleFor(bool callerOnStandardIo, LinuxErrorStream& errors) {
  if (callerOnStandardIo) {
    // A BBS may hand the door one socket as standard input, output and error: a line there
    // would reach the caller, who must never see the door's own diagnostics.
    if (SameOpenFile(STDERR_FILENO, STDIN_FILENO) || SameOpenFile(STDERR_FILENO, STDOUT_FILENO)) errors.Discard();
    return nullptr;
  }
  // Held from before the console starts, so that not even its own set-up report is drawn over.
  const bool shared = SameOpenFile(STDERR_FILENO, STDOUT_FILENO);
  if (shared) errors.Hold();
  std::unique_ptr<LinuxConsole> console = LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO, &errors);
  if (!console && shared) errors.Release();
  return console;
}
}  // namespace

LinuxPlatform::LinuxPlatform(bool callerOnStandardIo)
    : errors_(STDERR_FILENO),
      console_(ConsoleFor(callerOnStandardIo, errors_)),
      link_(signals_, LinuxLinkOptions{.reports = &errors_}),
      multitasker_(link_, console_.get()),
      shell_(console_ ? STDOUT_FILENO : -1),
      platform_{screen_,
                console_ ? static_cast<ScreenPresenter&>(*console_) : nullPresenter_,
                console_ ? static_cast<LocalKeyboard&>(*console_) : noKeyboard_,
                clock_,
                link_,
                multitasker_,
                shell_,
                files_,
                signals_} {}

}  // namespace brelk
