// Showing the local screen's cells on a console, and handing that console to a shell and back.
// The run's presenters are attached to a PresenterList; with none the screen lives in memory.
#pragma once

#include "core/local_screen.h"

namespace brelk {

// Shows the local screen on a console.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  // force: draw now (before a wait or a pause); otherwise the presenter may skip a refresh
  // that comes sooner than its own interval.
  virtual void Present(const LocalScreen& screen, bool force) = 0;
  // Hands the console back in its normal state (for the shell) and takes it again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True when a console shows the screen to the sysop.
  virtual bool HasConsole() const = 0;
  // Sounds the console's bell (the start-up failure screens beep); nothing without a console.
  virtual void Beep() {}
};

}  // namespace brelk
