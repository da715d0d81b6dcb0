// The held standard error over a pipe: at once, held until released (or until the stream ends,
// as the platform's last member), and discarded.
#include "platform/linux/linux_error_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

}  // namespace
}  // namespace brelk
