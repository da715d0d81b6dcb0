// Which console the run has, decided once before anything is drawn.
#include "platform/linux/linux_platform.h"

#include <unistd.h>

namespace brelk {

namespace {
std::unique_ptr<LinuxConsole> ConsoleFor(bool callerOnStandardIo) {
  if (callerOnStandardIo) return nullptr;
  return LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO);
}

ScreenPresenter& PresenterFor(LinuxConsole* console, AttachedConsole* attached, NullPresenter& none) {
  if (console) return *console;
  if (attached) return *attached;
  return none;
}

LocalKeyboard& KeyboardFor(LinuxConsole* console, AttachedConsole* attached, NoKeyboard& none) {
  if (console) return *console;
  if (attached) return *attached;
  return none;
}
}  // namespace

LinuxPlatform::LinuxPlatform(bool callerOnStandardIo, int nodeNumber)
    : console_(ConsoleFor(callerOnStandardIo)),
      attached_(console_ ? nullptr : AttachedConsole::Listen(nodeNumber, screen_)),
      link_(signals_),
      multitasker_(link_, console_.get()),
      shell_(console_ ? STDOUT_FILENO : -1),
      platform_{screen_,
                PresenterFor(console_.get(), attached_.get(), nullPresenter_),
                KeyboardFor(console_.get(), attached_.get(), noKeyboard_),
                clock_,
                link_,
                multitasker_,
                shell_,
                files_,
                signals_} {
  multitasker_.SetAttachedConsole(attached_.get());
}

}  // namespace brelk
