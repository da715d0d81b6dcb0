// The held standard error: bytes gather in a string and leave on every flush (each failure line
// flushes) unless held or discarded.
#include "platform/linux/linux_error_stream.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace brelk {

LinuxErrorStream::LinuxErrorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

LinuxErrorStream::~LinuxErrorStream() { Release(); }

void LinuxErrorStream::Hold() { buffer_.held = true; }

void LinuxErrorStream::Release() {
  buffer_.held = false;
  buffer_.WriteOut();
}

void LinuxErrorStream::Discard() { buffer_.discarded = true; }

LinuxErrorStream::Buffer::int_type LinuxErrorStream::Buffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

std::streamsize LinuxErrorStream::Buffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  return n;
}

int LinuxErrorStream::Buffer::sync() {
  WriteOut();
  return 0;
}

void LinuxErrorStream::Buffer::WriteOut() {
  if (discarded) pending_.clear();
  if (held || pending_.empty()) return;
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed or full standard error: the lines are lost, the door goes on
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

bool SameOpenFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) {
    if (sa.st_rdev == sb.st_rdev) return true;
    // /dev/tty is the controlling terminal under a device number of its own. A terminal tells
    // its session (TIOCGSID) only to a process it is the controlling terminal of, so two that
    // both answer with this process's session are that one terminal. (A pty's master side
    // answers for its slave; a BBS hands a door the slave side.)
    const pid_t session = getsid(0);
    return tcgetsid(a) == session && tcgetsid(b) == session;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace brelk
