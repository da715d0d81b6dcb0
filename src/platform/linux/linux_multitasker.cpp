// One tick of the PC clock is 65536/1193180 s, about 55 ms.
#include "platform/linux/linux_multitasker.h"

#include <poll.h>

namespace brelk {

namespace {
constexpr int kTickMs = 55;
}

void LinuxMultitasker::ReleaseTimeSlice() {
  lastPolled_ = sources_.Descriptors();
  std::vector<pollfd> fds;
  fds.reserve(lastPolled_.size());
  for (int fd : lastPolled_) fds.push_back(pollfd{fd, POLLIN, 0});
  // A signal (SIGTERM, SIGHUP) ends the wait early; the idle checks look at it next.
  const int ready = poll(fds.empty() ? nullptr : fds.data(), static_cast<nfds_t>(fds.size()), kTickMs);
  lastReady_ = ready > 0 ? ready : 0;
}

}  // namespace brelk
