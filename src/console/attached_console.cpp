// The attached console's socket: listening, the peer check, reading keys and sending screens,
// all on non-blocking descriptors.
#include "console/attached_console.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/linux/linux_signals.h"

namespace brelk {

namespace cp = console_protocol;

namespace {

constexpr long long kSendIntervalMs = 50;
constexpr std::size_t kReadPerPump = 4096;  // bounds the work one pass spends on the watcher

long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// True only when nobody can be listening on the socket at path: the connection is refused. Any
// other answer (accepted, a full backlog, permission denied) may be a live door's, even another
// user's, and the file is left alone. Non-blocking, so a door stuck with a full backlog cannot
// hold this start-up.
bool NobodyListens(const std::string& path) {
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

// The door's own user or root: nobody else may see the call or type into it.
bool TrustedPeer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid() || cred.uid == 0;
}

}  // namespace

std::string AttachedConsoleSocketName(int nodeNumber) { return "brelk-node" + std::to_string(nodeNumber) + ".sock"; }

std::unique_ptr<AttachedConsole> AttachedConsole::Listen(int nodeNumber, const LocalScreen& screen,
                                                         PresenterList& presenters, KeyboardList& keyboards,
                                                         std::chrono::milliseconds greetingDeadline) {
  if (nodeNumber < 1) return nullptr;
  const std::string path = AttachedConsoleSocketName(nodeNumber);
  sockaddr_un addr;
  if (!Address(path, addr)) return nullptr;

  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    // Only our own socket that nobody answers on is ours to replace: a killed door's leftover.
    // A symbolic link, a file, or another user's socket stays as it is (root may replace any).
    const bool ours = st.st_uid == geteuid() || geteuid() == 0;
    if (!S_ISSOCK(st.st_mode) || !ours || !NobodyListens(path)) return nullptr;
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The umask makes the file 0600 from the moment bind creates it, whatever umask the BBS gave
  // the door. No chmod by name afterwards: it would follow a link put there in the meantime. The
  // lstat then checks that the name is still the socket with that mode.
  const mode_t oldMask = umask(0177);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  umask(oldMask);
  const bool made = bound == 0 && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                    (st.st_mode & 0777) == 0600 && st.st_uid == geteuid();
  if (!made || listen(fd, 4) != 0) {
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<AttachedConsole>(new AttachedConsole(fd, path, static_cast<std::uint64_t>(st.st_ino),
                                                               nodeNumber, screen, presenters, keyboards,
                                                               greetingDeadline));
}

AttachedConsole::AttachedConsole(int listenFd, std::string path, std::uint64_t inode, int nodeNumber,
                                 const LocalScreen& screen, PresenterList& presenters, KeyboardList& keyboards,
                                 std::chrono::milliseconds greetingDeadline)
    : listenFd_(listenFd),
      path_(std::move(path)),
      inode_(inode),
      nodeNumber_(nodeNumber),
      screen_(screen),
      presenters_(presenters),
      keyboards_(keyboards),
      greetingDeadlineMs_(greetingDeadline.count()) {
  keyboards_.Attach(listener_, KeySource::kAttachedConsole);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) RemoveOnFatalSignal(std::string(cwd) + "/" + path_);
}

AttachedConsole::~AttachedConsole() {
  if (Attached()) {
    SendScreen(screen_);
    if (watcherFd_ >= 0) Send(cp::EncodeEnd());
  }
  DropWatcher();
  keyboards_.Detach(listener_);
  RemoveOnFatalSignal("");
  close(listenFd_);
  // Removed only while it is still the file this door made, not a later door's.
  struct stat st{};
  if (lstat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == inode_) unlink(path_.c_str());
}

void AttachedConsole::Pump() {
  // Looked at before new connections are taken, so the sysop's own `brelk N/W` arriving after
  // the deadline gets the slot at once rather than a refusal.
  if (watcherFd_ >= 0 && !welcomed_ && MonotonicMs() - acceptedMs_ >= greetingDeadlineMs_) {
    Send(cp::EncodeRefused("this console did not greet the door within " + std::to_string(greetingDeadlineMs_) +
                           " ms"));
    DropWatcher();
  }
  Accept();
  ReadWatcher();
}

void AttachedConsole::Accept() {
  for (int tries = 0; tries < 4; ++tries) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!TrustedPeer(fd)) {
      close(fd);
      continue;
    }
    if (watcherFd_ >= 0) {
      const std::string refused =
          cp::EncodeRefused("another sysop console is already attached to node " + std::to_string(nodeNumber_));
      send(fd, refused.data(), refused.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(fd);
      continue;
    }
    watcherFd_ = fd;
    welcomed_ = false;
    acceptedMs_ = MonotonicMs();
    decoder_ = cp::Decoder(cp::Decoder::From::kConsole);
  }
}

void AttachedConsole::ReadWatcher() {
  if (watcherFd_ < 0) return;
  char buf[1024];
  for (std::size_t total = 0; total < kReadPerPump && watcherFd_ >= 0;) {
    const ssize_t n = recv(watcherFd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      DropWatcher();  // detached, or gone
      return;
    }
    total += static_cast<std::size_t>(n);
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    while (watcherFd_ >= 0) {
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
  if (watcherFd_ < 0) return false;
  const ssize_t n = send(watcherFd_, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == EINTR) return Send(frame);
  if (n != static_cast<ssize_t>(frame.size())) {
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
  if (watcherFd_ >= 0) close(watcherFd_);
  watcherFd_ = -1;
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
