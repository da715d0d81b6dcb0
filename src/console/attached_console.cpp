// The door's side of the console protocol: the greeting and its deadline, one watcher at a
// time, keys queued for the keyboard list, and screens sent when they change, at most every 50 ms
// unless forced. The socket itself is platform/linux/unix_socket.h.
#include "console/attached_console.h"

#include <string_view>
#include <utility>

namespace brelk {

namespace cp = console_protocol;

namespace {

constexpr long long kSendIntervalMs = 50;
constexpr std::size_t kReadPerPump = 4096;  // bounds the work one pass spends on the watcher

long long MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string AttachedConsoleSocketName(int nodeNumber) { return "brelk-node" + std::to_string(nodeNumber) + ".sock"; }

std::unique_ptr<AttachedConsole> AttachedConsole::Listen(int nodeNumber, const LocalScreen& screen,
                                                         PresenterList& presenters, KeyboardList& keyboards,
                                                         std::chrono::milliseconds greetingDeadline) {
  if (nodeNumber < 1) return nullptr;
  std::unique_ptr<UnixListener> socket = UnixListener::Listen(AttachedConsoleSocketName(nodeNumber));
  if (!socket) return nullptr;
  return std::unique_ptr<AttachedConsole>(
      new AttachedConsole(std::move(socket), nodeNumber, screen, presenters, keyboards, greetingDeadline));
}

AttachedConsole::AttachedConsole(std::unique_ptr<UnixListener> socket, int nodeNumber, const LocalScreen& screen,
                                 PresenterList& presenters, KeyboardList& keyboards,
                                 std::chrono::milliseconds greetingDeadline)
    : socket_(std::move(socket)),
      nodeNumber_(nodeNumber),
      screen_(screen),
      presenters_(presenters),
      keyboards_(keyboards),
      greetingDeadlineMs_(greetingDeadline.count()) {
  keyboards_.Attach(listener_, KeySource::kAttachedConsole);
}

// The socket file goes with socket_, after this.
AttachedConsole::~AttachedConsole() {
  if (Attached()) {
    SendScreen(screen_);
    if (watcher_) Send(cp::EncodeEnd());
  }
  DropWatcher();
  keyboards_.Detach(listener_);
}

void AttachedConsole::Pump() {
  // Looked at before new connections are taken, so the sysop's own `brelk N/W` arriving after
  // the deadline gets the slot at once rather than a refusal.
  if (watcher_ && !welcomed_ && MonotonicMs() - acceptedMs_ >= greetingDeadlineMs_) {
    Send(cp::EncodeRefused("this console did not greet the door within " + std::to_string(greetingDeadlineMs_) +
                           " ms"));
    DropWatcher();
  }
  Accept();
  ReadWatcher();
}

void AttachedConsole::Accept() {
  for (int tries = 0; tries < 4; ++tries) {
    std::unique_ptr<UnixStream> stream;
    if (!socket_->Accept(stream)) return;
    if (!stream) continue;  // a peer of another user, closed unheard
    if (watcher_) {
      // Told why, and closed as it goes.
      stream->SendWhole(
          cp::EncodeRefused("another sysop console is already attached to node " + std::to_string(nodeNumber_)));
      continue;
    }
    watcher_ = std::move(stream);
    welcomed_ = false;
    acceptedMs_ = MonotonicMs();
    decoder_ = cp::Decoder(cp::Decoder::From::kConsole);
  }
}

void AttachedConsole::ReadWatcher() {
  char buf[1024];
  for (std::size_t total = 0; total < kReadPerPump && watcher_;) {
    const std::optional<std::size_t> n = watcher_->Receive(buf);
    if (!n) {
      DropWatcher();  // detached, or gone
      return;
    }
    if (*n == 0) return;
    total += *n;
    decoder_.Feed(std::string_view(buf, *n));
    while (watcher_) {
      const std::optional<cp::Message> m = decoder_.Next();
      if (!m) break;
      Handle(*m);
    }
    if (decoder_.Failed()) DropWatcher();
  }
}

void AttachedConsole::Handle(const cp::Message& message) {
  if (message.type == cp::Type::kHello) {
    if (welcomed_ || message.version != cp::kVersion) {
      if (!welcomed_) Send(cp::EncodeRefused("the door speaks console protocol version " + std::to_string(cp::kVersion)));
      DropWatcher();
      return;
    }
    welcomed_ = true;
    sentValid_ = false;
    if (!Send(cp::EncodeWelcome())) return;
    SendScreen(screen_);
    presenters_.Attach(*this);
    keyboards_.Attach(*this, KeySource::kAttachedConsole);
    return;
  }
  // Keys before the greeting break the protocol as surely as garbage does.
  if (!welcomed_) {
    DropWatcher();
    return;
  }
  if (keys_.size() >= kMaxKeys) return;
  keys_.push_back(message.key);
}

bool AttachedConsole::Send(const std::string& frame) {
  if (!watcher_) return false;
  if (!watcher_->SendWhole(frame)) {
    DropWatcher();
    return false;
  }
  return true;
}

// May run inside the lists' own loops (a Present or a KeyWaiting that finds the watcher gone);
// both go by index, so leaving them from in there is safe.
void AttachedConsole::DropWatcher() {
  presenters_.Detach(*this);
  keyboards_.Detach(*this);
  watcher_.reset();
  welcomed_ = false;
  keys_.clear();
}

void AttachedConsole::SendScreen(const LocalScreen& screen) {
  if (!Attached()) return;
  if (sentValid_ && screen.Generation() == sentGeneration_) return;
  if (!Send(cp::EncodeScreen(screen))) return;
  sentValid_ = true;
  sentGeneration_ = screen.Generation();
  lastSendMs_ = MonotonicMs();
}

void AttachedConsole::Present(const LocalScreen& screen, bool force) {
  if (!Attached()) return;
  if (!force && MonotonicMs() - lastSendMs_ < kSendIntervalMs) return;
  SendScreen(screen);
}

bool AttachedConsole::KeyWaiting() {
  ReadWatcher();
  return !keys_.empty();
}

std::optional<LocalKey> AttachedConsole::ReadKey() {
  if (!KeyWaiting()) return std::nullopt;
  const LocalKey k = keys_.front();
  keys_.pop_front();
  return k;
}

bool AttachedConsole::AltHeld() { return KeyWaiting() && keys_.front().alt; }

}  // namespace brelk
