// brelk: builds the Linux platform for this run and hands the command tail to start-up. Every
// terminal the run changes is put back by the platform's destructors on the normal path, by
// atexit on exit(), and by the fatal-signal handlers otherwise (an uncaught exception aborts).
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/attached_console.h"
#include "console/console_watcher.h"
#include "platform/linux/linux_platform.h"
#include "startup/command_line.h"
#include "startup/door.h"
#include "startup/program_info.h"

namespace {
// The attached console with the door's own greeting deadline, as the platform starts it.
std::unique_ptr<brelk::ScreenPresenter> ListenForAttachedConsole(int nodeNumber, const brelk::LocalScreen& screen,
                                                                 brelk::PresenterList& presenters,
                                                                 brelk::KeyboardList& keyboards) {
  return brelk::AttachedConsole::Listen(nodeNumber, screen, presenters, keyboards);
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (const auto answered = brelk::AnswerInformationRequest(args, std::cout)) return *answered;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // The option letters pick the Linux route of a remote call. S: the caller is on standard
  // input and output, so they are not the sysop's console. T: a DOOR32.SYS handle is raw telnet.
  const brelk::CommandLine line = brelk::ParseCommandTail(tail);
  // W: the sysop's console attached to the call on that node, not a call of its own.
  if (line.optionLetter == 'W') return brelk::RunConsoleWatcher(line.nodeNumber, std::cerr);
  brelk::LinuxLinkOptions linkOptions;
  linkOptions.standardIo = line.standardIo;
  linkOptions.rawTelnet = line.rawTelnet;
  // Configuration mode has no call to watch.
  brelk::LinuxPlatform linuxPlatform(linkOptions, line.optionLetter == 'C' ? 0 : line.nodeNumber,
                                     ListenForAttachedConsole);
  return brelk::RunDoor(tail, linuxPlatform.platform(), linuxPlatform.errors(),
                        linuxPlatform.ErrorsSilenced() ? brelk::ErrorLines::kSilenced : brelk::ErrorLines::kWritten);
}
