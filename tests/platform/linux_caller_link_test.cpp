// The Linux caller link over real descriptors: a socketpair (DOOR32.SYS), pipes and a
// pseudo-terminal (option S), and a pty standing in for a serial device. The test process keeps
// SIGPIPE at its default, so a write that raised it would end the test.
#include "platform/linux/linux_caller_link.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <string>
#include <string_view>

#include "core/run_time_error.h"
#include "platform/fake/fake_platform.h"

namespace brelk {
namespace {

using Kind = LinuxCallerLink::Kind;
using namespace std::string_literals;

std::string ReadAvailable(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return out;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string TakeAll(LinuxCallerLink& link) {
  std::string got;
  while (link.ByteReceived()) got += static_cast<char>(link.ReadByte());
  return got;
}

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  termios Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // Everything written on the slave so far, read at the master. A pty passes bytes on a moment
  // after write() returns, so what is already there may be short; a marker written on the slave
  // now arrives after all of it.
  std::string SentSoFar() const {
    static constexpr std::string_view kMarker = "[sent so far]";
    if (write(slave, kMarker.data(), kMarker.size()) != static_cast<ssize_t>(kMarker.size())) return "(no marker)";
    std::string got;
    char buf[4096];
    while (got.find(kMarker) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return got + "(no marker)";
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return got + "(no marker)";
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got.substr(0, got.find(kMarker));
  }
  int master, slave;
  std::string name;
};

class SocketLink : public testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_ = sv[0];
    caller_ = sv[1];
  }
  void TearDown() override {
    link_.Close();
    if (caller_ >= 0) close(caller_);
  }
  void Open() { link_.Open(Settings()); }
  LinkOpenSettings Settings() const {
    LinkOpenSettings s;
    s.port = 1;
    s.handle = door_;
    return s;
  }
  void CallerSends(std::string_view bytes) {
    ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  FakeSignals signals_;
  LinuxLinkOptions options_;
  LinuxCallerLink link_{signals_, options_};
  int door_ = -1, caller_ = -1;
};

TEST_F(SocketLink, CarriesBytesBothWaysAndLosesCarrierOnlyAfterTheLastByteIsRead) {
  Open();
  EXPECT_EQ(link_.kind(), Kind::kDescriptor);
  EXPECT_FALSE(link_.HasDtr());
  EXPECT_EQ(link_.InputDescriptor(), door_);
  CallerSends("hi");
  link_.SendText("out");
  EXPECT_EQ(ReadAvailable(caller_), "out");
  ASSERT_TRUE(link_.ByteReceived());
  close(caller_);
  caller_ = -1;
  EXPECT_FALSE(link_.CarrierLost());  // "hi" is still waiting to be read
  EXPECT_EQ(TakeAll(link_), "hi");
  EXPECT_TRUE(link_.CarrierLost());
  EXPECT_EQ(link_.InputDescriptor(), -1);
  EXPECT_EQ(link_.ReadByte(), 0);
}

// A BBS may also hand the door its socket as standard error: no failure line may reach the
// caller once the link is known to be that socket.
TEST_F(SocketLink, StandardErrorOnTheCallersSocketIsSilenced) {
  int other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "the caller's socket" : "a socket of its own");
    const int standardError = shared ? door_ : other[0];
    const int reader = shared ? caller_ : other[1];
    LinuxErrorStream errors(standardError);
    LinuxLinkOptions options;
    options.errors = &errors;
    options.standardError = standardError;
    LinuxCallerLink link(signals_, options);
    const int handle = dup(door_);  // the link closes its handle
    LinkOpenSettings s = Settings();
    s.handle = handle;
    link.Open(s);
    errors << "brelk: failed\n" << std::flush;
    EXPECT_EQ(ReadAvailable(reader), shared ? "" : "brelk: failed\n");
    link.Close();
  }
  close(other[0]);
  close(other[1]);
}

TEST_F(SocketLink, TheSharedSocketKeepsItsBlockingMode) {
  const int flags = fcntl(door_, F_GETFL);
  Open();
  EXPECT_EQ(fcntl(door_, F_GETFL), flags);  // the BBS goes on with it after the door
  EXPECT_FALSE(link_.ByteReceived());         // and still nothing waits for input
}

TEST_F(SocketLink, WritingToAClosedPeerRaisesNoSigpipeAndLosesCarrier) {
  Open();
  close(caller_);
  caller_ = -1;
  link_.SendText(std::string(100000, 'x'));
  link_.SendText("more");
  EXPECT_TRUE(link_.CarrierLost());
}

TEST_F(SocketLink, APeerThatNeverReadsIsLostAfterTheStallLimitInsteadOfBlocking) {
  options_.stallLimitMs = 50;
  LinuxCallerLink link(signals_, options_);
  LinkOpenSettings s;
  s.port = 1;
  s.handle = door_;
  link.Open(s);
  link.SendText(std::string(8 << 20, 'x'));  // far more than the socket buffers hold
  EXPECT_TRUE(link.CarrierLost());
  link.SendText("after");  // returns at once
  link.Close();
}

TEST_F(SocketLink, HangingUpShutsTheSocketDown) {
  Open();
  link_.SetDtr(false);
  char c;
  EXPECT_EQ(read(caller_, &c, 1), 0);  // end of stream at the caller's end
  EXPECT_TRUE(link_.CarrierLost());
}

// Something else took the descriptor over during the call (here a regular file, at its end):
// the call ends as a lost carrier instead of waiting on a line nobody serves.
TEST_F(SocketLink, ADescriptorThatStopsBeingUsableIsCarrierLost) {
  Open();
  EXPECT_FALSE(link_.CarrierLost());
  char name[] = "/tmp/brelk-link-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  ASSERT_EQ(dup2(file, door_), door_);
  close(file);
  EXPECT_TRUE(link_.CarrierLost());
  EXPECT_EQ(link_.InputDescriptor(), -1);
}

TEST_F(SocketLink, SighupCountsAsCarrierLost) {
  Open();
  EXPECT_FALSE(link_.CarrierLost());
  signals_.hangup = true;
  EXPECT_TRUE(link_.CarrierLost());
}

TEST_F(SocketLink, RawTelnetStripsCommandsAnswersNothingAndDoubles255) {
  options_.rawTelnet = true;
  LinuxCallerLink link(signals_, options_);
  link.Open(Settings());
  CallerSends("\xff\xfd\x01" "A\r\0B\xff\xff"s);  // DO ECHO, then data
  EXPECT_EQ(TakeAll(link), "A\rB\xff");
  link.SendText("\xff" "x");
  EXPECT_EQ(ReadAvailable(caller_), "\xff\xff" "x");
  EXPECT_EQ(ReadAvailable(caller_), "");  // no reply to DO ECHO
}

TEST_F(SocketLink, WithoutTelnetTheStreamIsTakenAsItIs) {
  Open();
  CallerSends("\xff\xfd\x01\r\0"s);
  EXPECT_EQ(TakeAll(link_), "\xff\xfd\x01\r\0"s);
}

TEST(PipeLink, StandardIoOnPipesRestoresBlockingModeAndSurvivesAClosedReader) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const int inFlags = fcntl(in[0], F_GETFL), outFlags = fcntl(out[1], F_GETFL);
  FakeSignals signals;
  LinuxLinkOptions options;
  options.standardInput = in[0];
  options.standardOutput = out[1];
  options.standardIo = true;
  LinuxCallerLink link(signals, options);
  LinkOpenSettings s;
  s.port = 1;
  link.Open(s);
  EXPECT_EQ(link.kind(), Kind::kStandardIo);
  EXPECT_FALSE(link.ByteReceived());  // nothing typed yet: no wait, no loss
  EXPECT_FALSE(link.CarrierLost());
  link.SendText("x");
  EXPECT_EQ(ReadAvailable(out[0]), "x");
  close(out[0]);
  EXPECT_TRUE(link.CarrierLost());  // seen before any write fails
  link.SendText("y");
  link.Close();
  EXPECT_EQ(fcntl(in[0], F_GETFL), inFlags);
  EXPECT_EQ(fcntl(out[1], F_GETFL), outFlags);
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

TEST(PipeLink, EndOfInputIsCarrierLost) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  FakeSignals signals;
  LinuxLinkOptions options;
  options.standardInput = in[0];
  options.standardOutput = out[1];
  options.standardIo = true;
  LinuxCallerLink link(signals, options);
  LinkOpenSettings s;
  s.port = 1;
  link.Open(s);
  ASSERT_EQ(write(in[1], "k", 1), 1);
  close(in[1]);
  EXPECT_EQ(TakeAll(link), "k");
  EXPECT_TRUE(link.CarrierLost());
  link.Close();
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(PtyLink, StandardIoOnATerminalIsRawEightBitAndRestoredOnClose) {
  Pty pty;
  const termios before = pty.Settings();
  ASSERT_TRUE(before.c_lflag & ICANON);
  FakeSignals signals;
  LinuxLinkOptions options;
  options.standardInput = options.standardOutput = pty.slave;
  options.standardIo = true;
  LinuxCallerLink link(signals, options);
  LinkOpenSettings s;
  s.port = 1;
  link.Open(s);
  const termios raw = pty.Settings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(link.HasDtr());  // a pseudo-terminal has no modem lines

  ASSERT_EQ(write(pty.master, "a\r\x03", 3), 3);  // Ctrl-C is data, CR is not turned into LF
  ASSERT_EQ(poll(std::array{pollfd{pty.slave, POLLIN, 0}}.data(), 1, 1000), 1);
  EXPECT_EQ(TakeAll(link), "a\r\x03");
  link.SendText("x\n");
  EXPECT_EQ(pty.SentSoFar(), "x\n");  // no output processing adds a CR

  link.Close();
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(PtyLink, HangUpOfTheTerminalIsCarrierLostAndWritesStillReturn) {
  Pty pty;
  FakeSignals signals;
  LinuxLinkOptions options;
  options.standardInput = options.standardOutput = pty.slave;
  options.standardIo = true;
  LinuxCallerLink link(signals, options);
  LinkOpenSettings s;
  s.port = 1;
  link.Open(s);
  EXPECT_FALSE(link.CarrierLost());
  close(pty.master);
  pty.master = -1;
  EXPECT_TRUE(link.CarrierLost());
  link.SendText(std::string(100000, 'x'));
  link.Close();
}

class SerialDevice : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brelk-serial-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The pty stands in for /dev/ttyS0; ttyS1 does not exist.
    std::filesystem::create_symlink(pty_.name, dir_ + "/ttyS0");
    options_.serialDevicePrefix = dir_ + "/ttyS";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  Pty pty_;
  std::string dir_;
  FakeSignals signals_;
  LinuxLinkOptions options_;
};

TEST_F(SerialDevice, PortOneOpensTheFirstDeviceRawWithClocalOffAndItsFormatKept) {
  termios t = pty_.Settings();
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CLOCAL;
  cfsetospeed(&t, B2400);
  cfsetispeed(&t, B2400);
  ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &t), 0);
  const termios before = pty_.Settings();

  LinuxCallerLink link(signals_, options_);
  LinkOpenSettings s;
  s.port = 1;
  link.Open(s);
  ASSERT_EQ(link.kind(), Kind::kSerialDevice);
  const termios open = pty_.Settings();
  EXPECT_EQ(open.c_cflag & CLOCAL, 0u);
  // Format and speed as they were (a pty keeps only some of what was asked for).
  EXPECT_EQ(open.c_cflag & (CSIZE | PARENB | CSTOPB), before.c_cflag & (CSIZE | PARENB | CSTOPB));
  EXPECT_EQ(cfgetospeed(&open), cfgetospeed(&before));
  EXPECT_EQ(open.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(pty_.master, "z", 1), 1);
  ASSERT_EQ(poll(std::array{pollfd{pty_.slave, POLLIN, 0}}.data(), 1, 1000), 1);
  EXPECT_EQ(TakeAll(link), "z");
  link.SendText("ok");
  EXPECT_EQ(pty_.SentSoFar(), "ok");

  link.Close();
  EXPECT_EQ(pty_.Settings().c_cflag, before.c_cflag);
  EXPECT_EQ(pty_.Settings().c_lflag, before.c_lflag);
}

// Taken as open, such a line would swallow every write and never lose carrier: the call would
// wait on nothing until the inactivity limit and then report success.
TEST_F(SerialDevice, APortThatCannotBeOpenedIsRefusedNamingIt) {
  std::filesystem::create_symlink("/dev/null", dir_ + "/ttyS2");  // open, but no serial line
  struct Case {
    int port;
    const char* says;
  };
  const Case cases[] = {{2, "COM2: " }, {3, "is not a serial line"}, {5, "COM5: no such port"}, {0x3F8, "COM1016"}};
  for (const Case& c : cases) {
    LinuxCallerLink link(signals_, options_);
    LinkOpenSettings s;
    s.port = c.port;
    try {
      link.Open(s);
      ADD_FAILURE() << c.port << " opened";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::kDeviceUnavailable) << c.port;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(link.kind(), Kind::kNone);
    EXPECT_EQ(link.InputDescriptor(), -1);
  }
}

TEST(LocalLink, PortZeroIsNoLinkAtAll) {
  FakeSignals signals;
  signals.hangup = true;  // not a carrier loss: there is no carrier in a local call
  LinuxCallerLink link(signals);
  link.Open(LinkOpenSettings{});
  EXPECT_EQ(link.kind(), Kind::kNone);
  link.SendText("x");
  EXPECT_FALSE(link.ByteReceived());
  EXPECT_FALSE(link.CarrierLost());
  EXPECT_EQ(link.InputDescriptor(), -1);
}

TEST(LocalLink, ADoor32HandleThatCannotCarryTheCallIsRefused) {
  FakeSignals signals;
  LinuxCallerLink link(signals);
  LinkOpenSettings s;
  s.port = 2;
  s.handle = 987;
  try {
    link.Open(s);
    ADD_FAILURE() << "opened";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::kBadFileNameOrNumber);
    EXPECT_EQ(std::string(e.what()), "DOOR32.SYS handle 987 is not open: Bad file descriptor");
  }
  EXPECT_EQ(link.kind(), Kind::kNone);
}

}  // namespace
}  // namespace brelk
