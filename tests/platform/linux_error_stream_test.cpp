// The held standard error over a pipe: at once, held until released (or until the stream ends,
// as the platform's last member), and discarded.
#include "platform/linux/linux_error_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brelk {
namespace {

struct Pipe {
  Pipe() {
    if (pipe(fds) != 0) fds[0] = fds[1] = -1;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  std::string Read() {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  int fds[2];
};

TEST(LinuxErrorStream, LinesLeaveAtOnceOrWhenReleased) {
  Pipe p;
  auto errors = std::make_unique<LinuxErrorStream>(p.fds[1]);
  *errors << "first\n" << std::flush;
  EXPECT_EQ(p.Read(), "first\n");
  errors->Hold();
  *errors << "second\n" << std::flush;
  EXPECT_EQ(p.Read(), "");
  errors->Release();
  EXPECT_EQ(p.Read(), "second\n");
  errors->Hold();
  *errors << "third\n" << std::flush;
  errors.reset();  // the end of the run writes what is still held
  EXPECT_EQ(p.Read(), "third\n");
}

TEST(LinuxErrorStream, DiscardedLinesNeverLeave) {
  Pipe p;
  {
    LinuxErrorStream errors(p.fds[1]);
    errors.Hold();
    errors << "held\n" << std::flush;
    errors.Discard();
    errors << "later\n" << std::flush;
  }
  EXPECT_EQ(p.Read(), "");
}

TEST(SameOpenFile, ByTheFileNotTheDescriptor) {
  Pipe p;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int copy = dup(sv[0]);
  EXPECT_TRUE(SameOpenFile(sv[0], copy));
  EXPECT_FALSE(SameOpenFile(sv[0], sv[1]));
  EXPECT_FALSE(SameOpenFile(sv[0], p.fds[1]));
  EXPECT_FALSE(SameOpenFile(sv[0], 987));
  close(copy);
  close(sv[0]);
  close(sv[1]);
}

// A pseudo-terminal's slave side, not yet anybody's controlling terminal.
int OpenPtySlave(int& master) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  return open(ptsname(master), O_RDWR | O_NOCTTY);
}

// A BBS may give the door its caller's terminal as standard error through /dev/tty, which has a
// device number of its own. Run in a child of its own session, where the first pty becomes the
// controlling terminal and the second stays another terminal.
TEST(SameOpenFile, TheControllingTerminalByEitherName) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int master = -1, otherMaster = -1;
    const int slave = OpenPtySlave(master);
    const int other = OpenPtySlave(otherMaster);
    if (slave < 0 || other < 0 || setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
    const int devTty = open("/dev/tty", O_RDWR);
    if (devTty < 0) _exit(11);
    int wrong = 0;
    if (!SameOpenFile(slave, devTty)) wrong |= 1;
    if (!SameOpenFile(devTty, slave)) wrong |= 2;
    if (SameOpenFile(other, devTty)) wrong |= 4;
    if (SameOpenFile(slave, other)) wrong |= 8;
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1, 2: the controlling terminal not seen as itself; 4, 8: another "
                                       "terminal taken for it; 10, 11: no pty or /dev/tty to test with";
}

}  // namespace
}  // namespace brelk
