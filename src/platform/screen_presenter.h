// Showing the local screen's cells on a console, and handing that console to a shell and back.
// The memory screen needs no console: NullPresenter.
#pragma once

#include "core/local_screen.h"

namespace brelk {

// Shows the local screen on a console. The memory screen needs none: NullPresenter.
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

class NullPresenter : public ScreenPresenter {
 public:
  void Present(const LocalScreen&, bool) override {}
  void Suspend() override {}
  void Resume() override {}
  bool HasConsole() const override { return false; }
};

}  // namespace brelk
