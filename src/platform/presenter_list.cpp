// Forwarding to each attached presenter in attach order. The loops go by index, so a presenter
// that finds its console gone may detach itself from inside the call.
#include "platform/presenter_list.h"

#include <algorithm>

namespace brelk {

void PresenterList::Attach(ScreenPresenter& presenter) {
  if (std::find(presenters_.begin(), presenters_.end(), &presenter) == presenters_.end())
    presenters_.push_back(&presenter);
}

void PresenterList::Detach(ScreenPresenter& presenter) { std::erase(presenters_, &presenter); }

void PresenterList::Present(const LocalScreen& screen, bool force) {
  for (std::size_t i = 0; i < presenters_.size(); ++i) presenters_[i]->Present(screen, force);
}

void PresenterList::Suspend() {
  for (std::size_t i = 0; i < presenters_.size(); ++i) presenters_[i]->Suspend();
}

void PresenterList::Resume() {
  for (std::size_t i = 0; i < presenters_.size(); ++i) presenters_[i]->Resume();
}

bool PresenterList::HasConsole() const {
  return std::any_of(presenters_.begin(), presenters_.end(), [](const ScreenPresenter* p) { return p->HasConsole(); });
}

void PresenterList::Beep() {
  for (std::size_t i = 0; i < presenters_.size(); ++i) presenters_[i]->Beep();
}

}  // namespace brelk
