// The Unix-socket service on real sockets in a scratch directory: why a connection fails (each
// reason gives the watcher a different line), and a stream's reads, writes and end as both
// sides of the attached console rely on them. The listener's safety rules are proved through
// the door's side in tests/console/attached_console_test.cpp.
#include "platform/linux/unix_socket.h"

#include <gtest/gtest.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/e2e_harness.h"

namespace brelk {
namespace {

class UnixSocketTest : public ::testing::Test {
 protected:
  UnixSocketTest() : home_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~UnixSocketTest() override { std::filesystem::current_path(home_); }

  e2e::TempDir dir_;
  std::filesystem::path home_;
};

TEST_F(UnixSocketTest, AConnectionThatFailsSaysWhy) {
  {
    // A second name for a listener's socket outlives it: a socket file nobody listens on, as a
    // listener killed before it could remove its file leaves one.
    const std::unique_ptr<UnixListener> gone = UnixListener::Listen("gone.sock");
    ASSERT_TRUE(gone);
    ASSERT_EQ(link("gone.sock", "stale.sock"), 0);
  }
  dir_.Write("plain", "not a socket");
  const struct {
    std::string name;
    ConnectFailure failure;
  } cases[] = {
      {"absent.sock", ConnectFailure::kNoSuchName},
      {"stale.sock", ConnectFailure::kNobodyListens},
      {std::string(sizeof(sockaddr_un::sun_path), 'n'), ConnectFailure::kNameTooLong},
      {"plain/inside.sock", ConnectFailure::kOther},  // a file where a directory should be
  };
  for (const auto& c : cases) {
    const UnixConnection connection = ConnectUnixSocket(c.name);
    EXPECT_FALSE(connection.stream) << c.name;
    EXPECT_EQ(connection.failure, c.failure) << c.name;
    EXPECT_EQ(connection.error.empty(), c.failure == ConnectFailure::kNameTooLong) << c.name;
  }
}

TEST_F(UnixSocketTest, BytesGoBothWaysAndTheEndIsToldFromNothingWaiting) {
  const std::unique_ptr<UnixListener> listener = UnixListener::Listen("node.sock");
  ASSERT_TRUE(listener);
  std::unique_ptr<UnixStream> accepted;
  EXPECT_FALSE(listener->Accept(accepted)) << "nobody has connected yet";

  UnixConnection connection = ConnectUnixSocket("node.sock");
  ASSERT_TRUE(connection.stream);
  EXPECT_EQ(connection.failure, ConnectFailure::kNone);
  UnixStream& client = *connection.stream;
  ASSERT_TRUE(listener->Accept(accepted));
  ASSERT_TRUE(accepted) << "a peer of this user is trusted";
  EXPECT_TRUE(accepted->PeerTrusted());
  EXPECT_TRUE(client.PeerTrusted());

  char buf[16];
  EXPECT_EQ(accepted->Receive(buf), 0u) << "nothing sent yet: nothing waiting, not the end";
  EXPECT_FALSE(accepted->WaitReadable(-1, 0));
  ASSERT_TRUE(client.SendAll("hello"));
  EXPECT_TRUE(accepted->WaitReadable(-1, 10000));
  ASSERT_EQ(accepted->Receive(buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_TRUE(accepted->SendWhole("back"));
  ASSERT_EQ(client.Receive(buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "back");

  connection.stream.reset();
  EXPECT_TRUE(accepted->WaitReadable(-1, 10000)) << "the end wakes the wait";
  EXPECT_FALSE(accepted->Receive(buf)) << "the client closed";
  EXPECT_FALSE(accepted->SendWhole("late"));
}

}  // namespace
}  // namespace brelk
