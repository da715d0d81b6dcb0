// One tick of the PC clock is 65536/1193180 s, about 55 ms.
#include "platform/linux/linux_multitasker.h"

#include <poll.h>

#include "platform/linux/attached_console.h"
#include "platform/linux/linux_console.h"

namespace brelk {

namespace {
constexpr int kTickMs = 55;
}

void LinuxMultitasker::ReleaseTimeSlice() {
  pollfd fds[4];
  nfds_t n = 0;
  if (console_ && console_->InputDescriptor() >= 0) fds[n++] = pollfd{console_->InputDescriptor(), POLLIN, 0};
  if (link_.InputDescriptor() >= 0) fds[n++] = pollfd{link_.InputDescriptor(), POLLIN, 0};
  if (attached_) {
    fds[n++] = pollfd{attached_->ListenDescriptor(), POLLIN, 0};
    if (attached_->WatcherDescriptor() >= 0) fds[n++] = pollfd{attached_->WatcherDescriptor(), POLLIN, 0};
  }
  // A signal (SIGTERM, SIGHUP) ends the wait early; the idle checks look at it next.
  poll(n > 0 ? fds : nullptr, n, kTickMs);
}

}  // namespace brelk
