// Which console the run has, decided once before anything is drawn.
#include "platform/linux/linux_platform.h"

#include <unistd.h>

namespace brelk {

namespace {
std::unique_ptr<LinuxConsole> ConsoleFor(bool callerOnStandardIo) {
  if (callerOnStandardIo) return nullptr;
  return LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO);
}
}  // namespace

LinuxPlatform::LinuxPlatform(bool callerOnStandardIo)
    : console_(ConsoleFor(callerOnStandardIo)),
      link_(signals_),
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
