// ClearScreenWithHeader as the terminal layer and the screens see it: clears both screens and
// draws the header. The supervisor implements it (it owns the status bar); declaring it here lets
// lower code (RIP scenes) and screens call it without depending on supervision.
#pragma once

namespace brelk {

class ScreenClearer {
 public:
  virtual ~ScreenClearer() = default;
  // Clears both screens, shows the title line when asked (not to RIP callers) and draws the
  // sysop's status bar on the local screen.
  virtual void ClearScreenWithHeader(bool withTitle) = 0;
};

}  // namespace brelk
