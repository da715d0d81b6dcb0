// The DOOR32.SYS handle check on real descriptors of every kind a BBS might pass by mistake.
#include "platform/linux/door32_handle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace brelk {
namespace {

struct Descriptors {
  Descriptors() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, sockets);
    pipe(pipes);
    char name[] = "/tmp/brelk-handle-XXXXXX";
    file = mkstemp(name);
    unlink(name);
    directory = open("/tmp", O_RDONLY | O_DIRECTORY);
    null = open("/dev/null", O_RDWR);
    ptyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(ptyMaster);
    unlockpt(ptyMaster);
    terminal = open(ptsname(ptyMaster), O_RDWR | O_NOCTTY);
    closed = dup(null);
    close(closed);
  }
  ~Descriptors() {
    for (int fd : {sockets[0], sockets[1], pipes[0], pipes[1], file, directory, null, terminal, ptyMaster}) close(fd);
  }
  int sockets[2]{-1, -1}, pipes[2]{-1, -1};
  int file = -1, directory = -1, null = -1, ptyMaster = -1, terminal = -1, closed = -1;
};

TEST(Door32HandleProblem, EachKindOfDescriptorAgainstEachCommType) {
  Descriptors d;
  struct Case {
    const char* name;
    int fd;
    int commType;
    std::string problem;  // empty: the handle carries the call
  };
  const Case cases[] = {
      {"socket, telnet", d.sockets[0], 2, ""},
      {"socket, serial", d.sockets[0], 1, ""},
      {"terminal, serial", d.terminal, 1, ""},
      {"terminal, telnet", d.terminal, 2, "is a terminal, not a socket (comm type 2, telnet)"},
      {"regular file, telnet", d.file, 2, "is a regular file, not a socket (comm type 2, telnet)"},
      {"regular file, serial", d.file, 1, "is a regular file, not a socket or a terminal (comm type 1, serial)"},
      {"pipe", d.pipes[0], 2, "is a pipe, not a socket (comm type 2, telnet)"},
      {"directory", d.directory, 1, "is a directory, not a socket or a terminal (comm type 1, serial)"},
      {"/dev/null", d.null, 1, "is a character device, not a socket or a terminal (comm type 1, serial)"},
      {"closed", d.closed, 2, "is not open: Bad file descriptor"},
      {"far beyond the table", 2147483647, 2, "is not open: Bad file descriptor"},
      {"negative", -1, 1, "is not open: Bad file descriptor"},
      {"unknown comm type", d.sockets[0], 9, "has comm type 9, not 1 (serial) or 2 (telnet)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Door32HandleProblem(c.fd, c.commType), c.problem) << c.name;
}

}  // namespace
}  // namespace brelk
