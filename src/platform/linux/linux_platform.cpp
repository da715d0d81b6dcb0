// Which console the run has, decided once before anything is drawn, and what the idle wait polls.
#include "platform/linux/linux_platform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace brelk {

namespace {
std::unique_ptr<LinuxConsole> ConsoleFor(bool callerOnStandardIo, LinuxErrorStream& errors) {
  if (callerOnStandardIo) {
    // A BBS may hand the door its caller's line as standard error too (one socket for all
    // three, or the caller's terminal, under its own name or as /dev/tty): a line there would
    // reach the caller, who must never see the door's own diagnostics.
    if (SameOpenFile(STDERR_FILENO, STDIN_FILENO) || SameOpenFile(STDERR_FILENO, STDOUT_FILENO)) errors.Discard();
    return nullptr;
  }
  // A socket is never the sysop's terminal: shared with standard input or output it is the
  // caller's line (a BBS that hands its DOOR32.SYS socket over as standard I/O as well), and the
  // start-up messages written before the drop file names it must not reach the caller either.
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) == 0 && S_ISSOCK(st.st_mode) &&
      (SameOpenFile(STDERR_FILENO, STDIN_FILENO) || SameOpenFile(STDERR_FILENO, STDOUT_FILENO)))
    errors.Discard();
  // Held from before the console starts, so that not even its own set-up report is drawn over.
  const bool shared = SameOpenFile(STDERR_FILENO, STDOUT_FILENO);
  if (shared) errors.Hold();
  std::unique_ptr<LinuxConsole> console = LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO, &errors);
  if (!console && shared) errors.Release();
  return console;
}
// The link reports a failed terminal set-up through the run's error stream.
LinuxLinkOptions WithReports(LinuxLinkOptions options, LinuxErrorStream& errors) {
  options.reports = &errors;
  options.errors = &errors;
  return options;
}
}  // namespace

LinuxPlatform::LinuxPlatform(const LinuxLinkOptions& linkOptions, int nodeNumber, AttachedConsoleListen listen)
    : errors_(STDERR_FILENO),
      console_(ConsoleFor(linkOptions.standardIo, errors_)),
      attached_(console_ || !listen ? nullptr : listen(nodeNumber, screen_, presenters_, keyboards_)),
      link_(signals_, WithReports(linkOptions, errors_)),
      multitasker_(inputs_),
      shell_(console_ ? STDOUT_FILENO : -1),
      platform_{screen_, presenters_, keyboards_, clock_, link_, multitasker_, shell_, files_, signals_, inputs_} {
  inputs_.Add(link_);
  if (console_) {
    presenters_.Attach(*console_);
    keyboards_.Attach(*console_, KeySource::kLocalConsole);
  }
}

}  // namespace brelk
