// Static slots of saved line settings, and their restoration in normal code, at exit and from
// a signal handler (write, fcntl and tcsetattr only).
#include "platform/linux/saved_line.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brelk {
namespace {

struct Slot {
  volatile sig_atomic_t inUse;
  int fd;
  int flags;
  bool terminal;
  termios tio;
  char reset[255];
  volatile sig_atomic_t resetLength;
  int order;
};

// The door holds at most the caller's line (two descriptors) and the console.
constexpr int kSlots = 4;
Slot slots[kSlots];  // NOLINT: read by signal handlers, see the file comment
int nextOrder = 0;

void RestoreSlot(Slot& s) noexcept {
  if (!s.inUse) return;
  s.inUse = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (s.resetLength > 0) {
    // Best effort: a stalled terminal must not keep the program from ending.
    [[maybe_unused]] ssize_t ignored = write(s.fd, s.reset, static_cast<std::size_t>(s.resetLength));
  }
  if (s.terminal) tcsetattr(s.fd, TCSANOW, &s.tio);
  fcntl(s.fd, F_SETFL, s.flags);
}

void RestoreAtExit() { RestoreAllSavedLines(); }

}  // namespace

SavedLine SavedLine::Save(int fd) {
  static const bool registered = (std::atexit(RestoreAtExit), true);
  (void)registered;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return SavedLine();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.inUse) continue;
    s.fd = fd;
    s.flags = flags;
    s.terminal = isatty(fd) && tcgetattr(fd, &s.tio) == 0;
    s.resetLength = 0;
    s.order = nextOrder++;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.inUse = 1;
    return SavedLine(i);
  }
  return SavedLine();
}

SavedLine& SavedLine::operator=(SavedLine&& other) noexcept {
  if (this != &other) {
    Restore();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

bool SavedLine::IsTerminal() const { return slot_ >= 0 && slots[slot_].terminal; }

termios SavedLine::Original() const { return slot_ >= 0 ? slots[slot_].tio : termios{}; }

void SavedLine::SetResetBytes(std::string_view bytes) {
  if (slot_ < 0) return;
  Slot& s = slots[slot_];
  s.resetLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = std::min(bytes.size(), sizeof s.reset);
  std::memcpy(s.reset, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  s.resetLength = static_cast<sig_atomic_t>(n);
}

void SavedLine::Restore() {
  if (slot_ < 0) return;
  Slot& s = slots[slot_];
  s.resetLength = 0;  // the owner has already left its screen mode in the normal way
  RestoreSlot(s);
  slot_ = -1;
}

void RestoreAllSavedLines() noexcept {
  // Newest first, so a descriptor saved twice ends with its oldest settings.
  for (;;) {
    Slot* newest = nullptr;
    for (Slot& s : slots)
      if (s.inUse && (!newest || s.order > newest->order)) newest = &s;
    if (!newest) return;
    RestoreSlot(*newest);
  }
}

}  // namespace brelk
