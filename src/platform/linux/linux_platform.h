// Every Linux platform object of one run, built once by main and handed to start-up as the
// Platform bundle: the console, when the program has a terminal of its own, attached as the
// first presenter and keyboard; without one the local screen lives in memory only.
#pragma once

#include <memory>

#include "platform/linux/linux_caller_link.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_error_stream.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_multitasker.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/linux_signals.h"
#include "platform/platform.h"

namespace brelk {

// Starts listening for a sysop console to attach to the call on node nodeNumber (1 or more);
// null when it cannot. The attached console (console/) is built on this platform, so main hands
// it in. What it returns is kept for the run only: it joins the lists itself when a console
// attaches.
using AttachedConsoleListen = std::unique_ptr<ScreenPresenter> (*)(int nodeNumber, const LocalScreen& screen,
                                                                   PresenterList& presenters, KeyboardList& keyboards);

class LinuxPlatform {
 public:
  // linkOptions.standardIo (option S): the caller owns standard input and output, so there is
  // no console even when they are a terminal. Without a console, a call on node nodeNumber (1 or
  // more) listens for an attached sysop console (`brelk <N>/W`) through listen, if given.
  explicit LinuxPlatform(const LinuxLinkOptions& linkOptions, int nodeNumber = 0,
                         AttachedConsoleListen listen = nullptr);
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform() { return platform_; }
  // Standard error for the door's failure lines (held while the console has the terminal).
  std::ostream& errors() { return errors_; }
  // Standard error is the caller's own line, so nothing reaches it (decided before anything is
  // written; a DOOR32.SYS handle can still make it so when the link opens).
  bool ErrorsSilenced() const { return errors_.Discarded(); }
  bool HasConsole() const { return console_ != nullptr; }

 private:
  // Declared in the order they are needed; destroyed the other way round, so the link and the
  // console put their terminals back before the signal handlers go, and before standard error
  // writes the lines it held.
  LinuxErrorStream errors_;
  LinuxSignals signals_;
  LocalScreen screen_;
  InputSources inputs_;
  PresenterList presenters_;
  KeyboardList keyboards_{inputs_};
  std::unique_ptr<LinuxConsole> console_;
  std::unique_ptr<ScreenPresenter> attached_;  // the attached console's listener, only without a console
  LinuxClock clock_;
  LinuxCallerLink link_;
  LinuxMultitasker multitasker_;
  LinuxShell shell_;
  LinuxFileSystem files_;
  Platform platform_;
};

}  // namespace brelk
