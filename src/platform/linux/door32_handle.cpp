// The DOOR32.SYS handle check, by fcntl and fstat only: nothing is read from the descriptor and
// none of its settings change, as it may belong to another program.
#include "platform/linux/door32_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brelk {

namespace {
const char* KindOf(const struct stat& st, int fd) {
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (isatty(fd)) return "a terminal";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  return "of an unknown kind";
}
}  // namespace

std::string Door32HandleProblem(int fd, int commType) {
  if (commType != 1 && commType != 2)
    return "has comm type " + std::to_string(commType) + ", not 1 (serial) or 2 (telnet)";
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) return std::string("is not open: ") + std::strerror(fd < 0 ? EBADF : errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  const bool socket = S_ISSOCK(st.st_mode);
  if (commType == 2 && !socket) return std::string("is ") + KindOf(st, fd) + ", not a socket (comm type 2, telnet)";
  if (commType == 1 && !socket && !isatty(fd))
    return std::string("is ") + KindOf(st, fd) + ", not a socket or a terminal (comm type 1, serial)";
  return std::string();
}

}  // namespace brelk
