// The door's side of the attached console on real Unix sockets in a scratch directory: the
// socket's mode and lifetime, the greeting, keys with their source, one watcher at a time, and
// the watchers that are dropped (garbage, keys before the greeting, no greeting at all, output
// that backs up).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/attached_console.h"
#include "console/console_protocol.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

namespace cp = console_protocol;

class AttachedConsoleTest : public ::testing::Test {
 protected:
  AttachedConsoleTest() : home_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~AttachedConsoleTest() override { std::filesystem::current_path(home_); }

  std::unique_ptr<AttachedConsole> Listen(
      std::chrono::milliseconds greetingDeadline = AttachedConsole::kGreetingDeadline) {
    return AttachedConsole::Listen(2, screen_, presenters_, keyboards_, greetingDeadline);
  }

  int Connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "brelk-node2.sock");
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  static void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Every message the door has sent so far; ended is set at the end of the stream.
  static std::vector<cp::Message> Received(int fd, cp::Decoder& decoder, bool* ended = nullptr) {
    char buf[65536];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        if (ended) *ended = true;
        break;
      }
      decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    std::vector<cp::Message> out;
    while (auto m = decoder.Next()) out.push_back(*m);
    return out;
  }
  // The door's look at its keyboards, as every pass of the idle wait makes one.
  void Pass() { keyboards_.KeyWaiting(); }
  // A watcher that connects and greets, and the door's next pass.
  int Greeted() {
    const int fd = Connect();
    Send(fd, cp::EncodeHello());
    Pass();
    return fd;
  }

  e2e::TempDir dir_;
  std::filesystem::path home_;
  LocalScreen screen_;
  InputSources inputs_;
  PresenterList presenters_;
  KeyboardList keyboards_{inputs_};
};

TEST_F(AttachedConsoleTest, AWatcherIsGreetedShownTheScreenAndTypesAsTheAttachedConsole) {
  screen_.PutText(1, 1, "Main Menu", 0x0F);
  std::unique_ptr<AttachedConsole> door = Listen();
  ASSERT_TRUE(door);
  struct stat st {};
  ASSERT_EQ(lstat("brelk-node2.sock", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(inputs_.Count(), 1u) << "the listener is polled";

  const int fd = Connect();
  Send(fd, cp::EncodeHello());
  Pass();
  EXPECT_EQ(presenters_.Count(), 1u);
  EXPECT_EQ(inputs_.Count(), 2u) << "and now the watcher's connection";
  cp::Decoder decoder(cp::Decoder::From::kDoor);
  std::vector<cp::Message> got = Received(fd, decoder);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, cp::Type::kWelcome);
  LocalScreen shown;
  cp::ApplyScreen(got[1], shown);
  EXPECT_EQ(shown.RowText(1).substr(0, 9), "Main Menu");

  Send(fd, cp::EncodeKey({0, 64, false}) + cp::EncodeKey({'y', 0, false}));
  const std::optional<InputKey> f6 = keyboards_.ReadSourcedKey();
  ASSERT_TRUE(f6);
  EXPECT_EQ(*f6, (InputKey{KeySource::kAttachedConsole, 0, 64, false}));
  EXPECT_EQ(keyboards_.ReadSourcedKey()->ascii, 'y');

  screen_.PutText(1, 2, "changed", 0x07);
  presenters_.Present(screen_, true);
  presenters_.Present(screen_, true);  // nothing new: nothing sent
  got = Received(fd, decoder);
  ASSERT_EQ(got.size(), 1u);
  cp::ApplyScreen(got[0], shown);
  EXPECT_EQ(shown.RowText(2).substr(0, 7), "changed");

  door.reset();  // the call ends
  bool ended = false;
  got = Received(fd, decoder, &ended);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().type, cp::Type::kEnd);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(dir_.Exists("brelk-node2.sock"));
  EXPECT_EQ(presenters_.Count(), 0u);
  EXPECT_EQ(inputs_.Count(), 0u);
  close(fd);
}

TEST_F(AttachedConsoleTest, ASecondWatcherIsRefusedAndTheFirstStays) {
  std::unique_ptr<AttachedConsole> door = Listen();
  const int first = Connect();
  Send(first, cp::EncodeHello());
  Pass();
  const int second = Connect();
  Send(second, cp::EncodeHello());
  Pass();
  cp::Decoder decoder(cp::Decoder::From::kDoor);
  bool ended = false;
  const std::vector<cp::Message> got = Received(second, decoder, &ended);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, cp::Type::kRefused);
  EXPECT_NE(got[0].payload.find("already attached"), std::string::npos);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(door->Attached());
  close(first);
  close(second);
  Pass();
  EXPECT_FALSE(door->Attached()) << "the first left by closing";
}

TEST_F(AttachedConsoleTest, MalformedWatchersAreDropped) {
  std::unique_ptr<AttachedConsole> door = Listen();
  // An unknown type, a key before the greeting, a key frame too long after it.
  const std::string cases[] = {"\x09junk", cp::EncodeKey({'a', 0, false}),
                               cp::EncodeHello() + std::string("\x02\x05\x00", 3)};
  for (const std::string& bytes : cases) {
    const int fd = Connect();
    Send(fd, bytes);
    Pass();
    Pass();
    EXPECT_FALSE(door->Attached());
    EXPECT_EQ(presenters_.Count(), 0u);
    cp::Decoder decoder(cp::Decoder::From::kDoor);
    bool ended = false;
    Received(fd, decoder, &ended);
    EXPECT_TRUE(ended) << "the door closed the connection";
    close(fd);
  }
  const int good = Greeted();
  EXPECT_TRUE(door->Attached()) << "the next one still gets in";
  close(good);
}

// A connection of the door's own user that never greets holds the one slot only until the
// greeting deadline (short here, seconds in the door): the door closes it, and the sysop's
// watcher gets in. A watcher that greeted is never timed out.
TEST_F(AttachedConsoleTest, AConnectionThatNeverGreetsIsClosedAndTheSlotFreed) {
  std::unique_ptr<AttachedConsole> door = Listen(std::chrono::milliseconds(200));
  ASSERT_TRUE(door);
  const int silent = Connect();
  Pass();
  // The door's passes go on as in a call; the close is waited for with a bound far past the
  // deadline.
  bool ended = false;
  cp::Decoder decoder(cp::Decoder::From::kDoor);
  std::vector<cp::Message> got;
  for (int i = 0; i < 1000 && !ended; ++i) {
    Pass();
    for (const cp::Message& m : Received(silent, decoder, &ended)) got.push_back(m);
  }
  ASSERT_TRUE(ended) << "the silent connection is still open";
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, cp::Type::kRefused);
  EXPECT_NE(got[0].payload.find("did not greet"), std::string::npos) << got[0].payload;
  EXPECT_FALSE(door->Attached());
  close(silent);

  const int watcher = Greeted();
  EXPECT_TRUE(door->Attached()) << "the sysop's watcher gets the freed slot";
  close(watcher);
  door.reset();

  // With no time at all to greet, a greeting already sent is still taken, and the watcher stays.
  door = Listen(std::chrono::milliseconds(0));
  const int prompt = Greeted();
  ASSERT_TRUE(door->Attached());
  Pass();
  Pass();
  EXPECT_TRUE(door->Attached()) << "a greeted watcher has no deadline";
  close(prompt);
}

TEST_F(AttachedConsoleTest, AWatcherThatNeverReadsIsDroppedWithoutBlocking) {
  std::unique_ptr<AttachedConsole> door = Listen();
  const int fd = Connect();
  Send(fd, cp::EncodeHello());
  Pass();
  ASSERT_TRUE(door->Attached());
  int frames = 0;
  for (; frames < 10000 && door->Attached(); ++frames) {
    screen_.Put(1, 1, static_cast<std::uint8_t>('a' + frames % 26), 7);
    presenters_.Present(screen_, true);
  }
  EXPECT_FALSE(door->Attached()) << "still attached after " << frames << " frames";
  EXPECT_EQ(presenters_.Count(), 0u);
  close(fd);
}

// The peer's credentials decide, not only the file's mode: with the mode opened up, a process
// of another user still gets the connection closed without a greeting (needs root to be one).
TEST_F(AttachedConsoleTest, APeerOfAnotherUserIsClosedUnheard) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  std::unique_ptr<AttachedConsole> door = Listen();
  ASSERT_TRUE(door);
  ASSERT_EQ(chmod("brelk-node2.sock", 0666), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);  // a scratch directory is the owner's alone
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // nobody: connect, greet, and report whether anything but the end of the stream came back.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "brelk-node2.sock");
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    const std::string hello = cp::EncodeHello();
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char buf[64];
    _exit(recv(fd, buf, sizeof buf, 0) <= 0 ? 0 : 1);  // closed (or reset: the greeting went unread)
  }
  int status = 0;
  for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    Pass();
    EXPECT_FALSE(door->Attached());
    poll(nullptr, 0, 10);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3, 4: the child could not become nobody or connect; 1: it was answered";
  EXPECT_EQ(presenters_.Count(), 0u);
}

TEST_F(AttachedConsoleTest, AStaleSocketIsReplacedAndAnythingElseLeftAlone) {
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "brelk-node2.sock");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // a socket file nobody listens on: a killed door's
  }
  std::unique_ptr<AttachedConsole> door = Listen();
  ASSERT_TRUE(door);
  EXPECT_FALSE(Listen()) << "a live door's socket is not taken over";
  door.reset();
  dir_.Write("brelk-node2.sock", "not a socket");
  EXPECT_FALSE(Listen());
  EXPECT_EQ(dir_.Read("brelk-node2.sock"), "not a socket");

  // A live listener whose backlog is full (a door that has stopped taking connections) is no
  // leftover either, and looking at it does not wait for room in the backlog.
  ASSERT_EQ(unlink("brelk-node2.sock"), 0);
  {
    const int busy = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "brelk-node2.sock");
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(busy, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
      const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      waiting.push_back(c);
      if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    }
    ASSERT_EQ(errno, EAGAIN) << "the backlog never filled";
    EXPECT_FALSE(Listen());
    EXPECT_TRUE(dir_.Exists("brelk-node2.sock"));
    for (int c : waiting) close(c);
    close(busy);
    ASSERT_EQ(unlink("brelk-node2.sock"), 0);
  }
  dir_.Write("brelk-node2.sock", "not a socket");

  // A symbolic link at the name, to a file, to a stale socket or to nothing, is never followed
  // nor replaced: the door listens on no console and the link and what it names stay.
  ASSERT_EQ(rename("brelk-node2.sock", "target"), 0);
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "stale.sock");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  for (const char* target : {"target", "stale.sock", "nowhere"}) {
    ASSERT_EQ(symlink(target, "brelk-node2.sock"), 0);
    EXPECT_FALSE(Listen()) << target;
    struct stat st {};
    ASSERT_EQ(lstat("brelk-node2.sock", &st), 0) << target;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << target;
    ASSERT_EQ(unlink("brelk-node2.sock"), 0);
  }
  EXPECT_EQ(dir_.Read("target"), "not a socket");
  struct stat st {};
  ASSERT_EQ(lstat("stale.sock", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the linked stale socket is not removed";
}

}  // namespace
}  // namespace brelk
