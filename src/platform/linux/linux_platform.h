// Every Linux platform object of one run, built once by main and handed to start-up as the
// Platform bundle: the console when the program has a terminal of its own, otherwise a local
// screen in memory only and a keyboard that never has a key.
#pragma once

#include <memory>

#include "platform/linux/attached_console.h"
#include "platform/linux/linux_caller_link.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_multitasker.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/linux_signals.h"
#include "platform/platform.h"

namespace brelk {

// The keyboard of a door without a console.
class NoKeyboard : public LocalKeyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::optional<LocalKey> ReadKey() override { return std::nullopt; }
  bool AltHeld() override { return false; }
};

class LinuxPlatform {
 public:
  // callerOnStandardIo: option S, the caller owns standard input and output, so there is no
  // console even when they are a terminal. Without a console, a call on node nodeNumber (1 or
  // more) listens for an attached sysop console (`brelk <N>/W`).
  explicit LinuxPlatform(bool callerOnStandardIo, int nodeNumber = 0);
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform() { return platform_; }
  bool HasConsole() const { return console_ != nullptr; }

 private:
  // Declared in the order they are needed; destroyed the other way round, so the link and the
  // console put their terminals back before the signal handlers go. The attached console's
  // socket goes before the screen it shows.
  LinuxSignals signals_;
  LocalScreen screen_;
  std::unique_ptr<LinuxConsole> console_;
  std::unique_ptr<AttachedConsole> attached_;
  NullPresenter nullPresenter_;
  NoKeyboard noKeyboard_;
  LinuxClock clock_;
  LinuxCallerLink link_;
  LinuxMultitasker multitasker_;
  LinuxShell shell_;
  LinuxFileSystem files_;
  Platform platform_;
};

}  // namespace brelk
