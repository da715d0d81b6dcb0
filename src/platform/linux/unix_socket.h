// Unix stream sockets named in the current directory, as the attached console uses them at both
// ends: a listening socket that only its own user can reach, connections whose peer must be
// that user or root, and reads and writes that wait only when asked to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brelk {

// One connected stream; closed when destroyed.
class UnixStream {
 public:
  explicit UnixStream(int fd) : fd_(fd) {}
  ~UnixStream();
  UnixStream(const UnixStream&) = delete;
  UnixStream& operator=(const UnixStream&) = delete;

  int Descriptor() const { return fd_; }
  // The other end runs as this program's user or as root (SO_PEERCRED, so the file's mode is
  // not the only guard).
  bool PeerTrusted() const;
  // Without waiting: how many bytes were read into buffer (0 when none are waiting), or nothing
  // once the stream has ended or failed.
  std::optional<std::size_t> Receive(std::span<char> buffer);
  // Without waiting: true only when all of bytes went in one call. A frame cut short would
  // break the stream for good, so the caller drops it on false.
  bool SendWhole(std::string_view bytes);
  // Waits for room as long as it takes; false when the stream has failed.
  bool SendAll(std::string_view bytes);
  // Waits at most ms for this stream or otherFd (-1 for none) to become readable; true when this
  // stream has data, its end or an error.
  bool WaitReadable(int otherFd, int ms);

 private:
  int fd_;
};

class UnixListener {
 public:
  // Listens on name in the current directory, mode 0600 from the moment the file exists, and
  // removed by the fatal-signal handlers as well as when destroyed. Null when the socket cannot
  // be made, or when the name is taken by anything but a stale socket of this user (a live
  // listener, even with a full backlog; a file; a symbolic link, never followed; another user's
  // socket, though root may replace any stale one).
  static std::unique_ptr<UnixListener> Listen(const std::string& name);
  // Removes the file only while it is still the one made here, not a later listener's.
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  int Descriptor() const { return fd_; }
  // Takes the next waiting connection without waiting: false when none is waiting. A peer that
  // is not trusted is closed unheard, and stream is then left null.
  bool Accept(std::unique_ptr<UnixStream>& stream);

 private:
  UnixListener(int fd, std::string name, std::uint64_t inode) : fd_(fd), name_(std::move(name)), inode_(inode) {}

  int fd_;
  std::string name_;
  std::uint64_t inode_;
};

enum class ConnectFailure {
  kNone,
  kNameTooLong,    // longer than a socket address holds
  kNoSuchName,     // nothing by that name
  kNobodyListens,  // a socket nobody listens on: its listener ended without removing it
  kNoSocket,       // no socket could be made
  kOther,
};

struct UnixConnection {
  std::unique_ptr<UnixStream> stream;  // null when it failed
  ConnectFailure failure = ConnectFailure::kNone;
  std::string error;  // the system's words for the failure (kNoSocket, kOther)
};

// Connects to the socket name in the current directory. The stream blocks, for SendAll; Receive
// still does not wait.
UnixConnection ConnectUnixSocket(const std::string& name);

}  // namespace brelk
