// The socket calls behind UnixStream and UnixListener: the safe creation of the listening
// socket, the peer check, and reads and writes retried when a signal interrupts them.
#include "platform/linux/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/linux/linux_signals.h"

namespace brelk {

namespace {

bool Address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, name.data(), name.size());
  return true;
}

// True only when nobody can be listening on the socket at name: the connection is refused. Any
// other answer (accepted, a full backlog, permission denied) may be a live listener's, even
// another user's, and the file is left alone. Non-blocking, so a listener stuck with a full
// backlog cannot hold this up.
bool NobodyListens(const std::string& name) {
  sockaddr_un addr;
  if (!Address(name, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

}  // namespace

UnixStream::~UnixStream() { close(fd_); }

bool UnixStream::PeerTrusted() const {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid() || cred.uid == 0;
}

std::optional<std::size_t> UnixStream::Receive(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) return std::nullopt;
    return static_cast<std::size_t>(n);
  }
}

bool UnixStream::SendWhole(std::string_view bytes) {
  for (;;) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(bytes.size());
  }
}

bool UnixStream::SendAll(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool UnixStream::WaitReadable(int otherFd, int ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {otherFd, POLLIN, 0}};
  poll(fds, otherFd >= 0 ? 2 : 1, ms);
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::unique_ptr<UnixListener> UnixListener::Listen(const std::string& name) {
  sockaddr_un addr;
  if (!Address(name, addr)) return nullptr;

  struct stat st{};
  if (lstat(name.c_str(), &st) == 0) {
    // Only our own socket that nobody answers on is ours to replace: a killed listener's
    // leftover. A symbolic link, a file, or another user's socket stays as it is (root may
    // replace any).
    const bool ours = st.st_uid == geteuid() || geteuid() == 0;
    if (!S_ISSOCK(st.st_mode) || !ours || !NobodyListens(name)) return nullptr;
    unlink(name.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The umask makes the file 0600 from the moment bind creates it, whatever umask the program
  // was given. No chmod by name afterwards: it would follow a link put there in the meantime.
  // The lstat then checks that the name is still the socket with that mode.
  const mode_t oldMask = umask(0177);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  umask(oldMask);
  const bool made = bound == 0 && lstat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                    (st.st_mode & 0777) == 0600 && st.st_uid == geteuid();
  if (!made || listen(fd, 4) != 0) {
    if (bound == 0) unlink(name.c_str());
    close(fd);
    return nullptr;
  }
  std::unique_ptr<UnixListener> listener(new UnixListener(fd, name, static_cast<std::uint64_t>(st.st_ino)));
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) RemoveOnFatalSignal(std::string(cwd) + "/" + name);
  return listener;
}

UnixListener::~UnixListener() {
  RemoveOnFatalSignal("");
  close(fd_);
  struct stat st{};
  if (lstat(name_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == inode_) unlink(name_.c_str());
}

bool UnixListener::Accept(std::unique_ptr<UnixStream>& stream) {
  stream.reset();
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return false;
  auto accepted = std::make_unique<UnixStream>(fd);
  if (accepted->PeerTrusted()) stream = std::move(accepted);
  return true;
}

UnixConnection ConnectUnixSocket(const std::string& name) {
  UnixConnection result;
  sockaddr_un addr;
  if (!Address(name, addr)) {
    result.failure = ConnectFailure::kNameTooLong;
    return result;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.failure = ConnectFailure::kNoSocket;
    result.error = std::strerror(errno);
    return result;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    result.stream = std::make_unique<UnixStream>(fd);
    return result;
  }
  const int e = errno;
  close(fd);
  result.failure = e == ENOENT ? ConnectFailure::kNoSuchName
                   : e == ECONNREFUSED ? ConnectFailure::kNobodyListens
                                       : ConnectFailure::kOther;
  result.error = std::strerror(e);
  return result;
}

}  // namespace brelk
