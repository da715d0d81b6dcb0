// The local screen shown on every presenter attached to the run (the sysop's console, an
// attached console): each call is handed to all of them. Presenters come and go while a call
// runs; with none attached the screen lives in memory only.
#pragma once

#include <vector>

#include "platform/screen_presenter.h"

namespace brelk {

class PresenterList : public ScreenPresenter {
 public:
  PresenterList() = default;
  PresenterList(const PresenterList&) = delete;
  PresenterList& operator=(const PresenterList&) = delete;

  // Attaching one already attached changes nothing. It must stay alive until detached.
  void Attach(ScreenPresenter& presenter);
  void Detach(ScreenPresenter& presenter);
  std::size_t Count() const { return presenters_.size(); }

  void Present(const LocalScreen& screen, bool force) override;
  void Suspend() override;
  void Resume() override;
  // True when any attached presenter is a console.
  bool HasConsole() const override;
  void Beep() override;

 private:
  std::vector<ScreenPresenter*> presenters_;
};

}  // namespace brelk
