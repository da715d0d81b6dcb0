// Which console the run has, decided once before anything is drawn, and what the idle wait polls.
#include "platform/linux/linux_platform.h"

#include <unistd.h>

namespace brelk {

namespace {
std::unique_ptr<LinuxConsole> ConsoleFor(bool callerOnStandardIo) {
  if (callerOnStandardIo) return nullptr;
  return LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO);
}
}  // namespace

LinuxPlatform::LinuxPlatform(const LinuxLinkOptions& linkOptions, int nodeNumber)
    : console_(ConsoleFor(linkOptions.standardIo)),
      attached_(console_ ? nullptr : AttachedConsole::Listen(nodeNumber, screen_, presenters_, keyboards_)),
      link_(signals_, linkOptions),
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
