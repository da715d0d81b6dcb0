// The Linux caller link: opening each kind of line, the input pump, bounded non-blocking
// writes, and the carrier test.
#include "platform/linux/linux_caller_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error_line.h"
#include "core/run_time_error.h"
#include "platform/linux/door32_handle.h"
#include "platform/linux/telnet_filter.h"

namespace brelk {
namespace {

long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool HasModemLines(int fd) {
  int status = 0;
  return isatty(fd) && ioctl(fd, TIOCMGET, &status) == 0;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Sockets are read and written with MSG_DONTWAIT instead: their mode is shared with the BBS,
// which goes on using the socket after the door, and a door killed outright (SIGKILL) could not
// put O_NONBLOCK back. Pipes and terminals need the flag; it is restored on every other way out.
void SetNonBlocking(int fd, int savedFlags) {
  if (!IsSocket(fd)) fcntl(fd, F_SETFL, savedFlags | O_NONBLOCK);
}

// write() with SIGPIPE held off when the process has not ignored it: an EPIPE then consumes
// the signal it raised, so a closed pipe never ends the program.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSet, &old);
  const ssize_t n = write(fd, data, size);
  const int e = errno;
  if (n < 0 && e == EPIPE && !alreadyPending) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return n;
}

}  // namespace

LinuxCallerLink::LinuxCallerLink(CallSignals& signals, LinuxLinkOptions options)
    : signals_(signals), options_(std::move(options)) {}

LinuxCallerLink::~LinuxCallerLink() { Close(); }

void LinuxCallerLink::Open(const LinkOpenSettings& settings) {
  Close();
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  pipeIgnored_ = current.sa_handler == SIG_IGN;
  // A local call (port 0) opens nothing, whatever route the options chose.
  if (settings.port == 0) {
    kind_ = Kind::kNone;
  } else if (options_.standardIo) {
    OpenStandardIo();
  } else if (settings.handle >= 0) {
    // The port number of a DOOR32.SYS call is its comm type: 1 serial, 2 telnet.
    const std::string problem = Door32HandleProblem(settings.handle, settings.port);
    if (!problem.empty())
      throw RunTimeError(err::kBadFileNameOrNumber,
                         "DOOR32.SYS handle " + std::to_string(settings.handle) + " " + problem);
    OpenDescriptor(settings.handle, options_.rawTelnet);
  } else if (settings.port >= 1 && settings.port <= 4) {
    OpenSerialDevice(settings.port);
  } else {
    // A line that cannot carry the call is refused: taken as open, it would swallow every write
    // and never lose carrier, and the door would wait on nothing until the inactivity limit.
    throw RunTimeError(err::kDeviceUnavailable, "COM" + std::to_string(settings.port) + ": no such port (COM1 to COM4 are " +
                                                    options_.serialDevicePrefix + "0 to " + options_.serialDevicePrefix +
                                                    "3)");
  }
}

void LinuxCallerLink::PrepareTerminal(SavedLine& saved, int fd, bool eightBit, bool clearClocal) {
  if (!saved.IsTerminal()) return;
  termios t = saved.Original();
  // Raw: no echo, no line editing, no signal keys, no CR/LF translation, no output processing,
  // no flow control characters taken out of the data.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (eightBit) {
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
  }
  if (clearClocal) t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // The call goes on in the line's own mode (echo and line editing may get in the way), so the
  // sysop is told once why the caller's keys may behave oddly.
  if (tcsetattr(fd, TCSANOW, &t) == 0 || !options_.reports || setUpReported_) return;
  const int e = errno;
  setUpReported_ = true;
  WriteErrorLine(*options_.reports,
                 "cannot put the caller's line (descriptor " + std::to_string(fd) + ") in raw mode: " + std::strerror(e));
}

void LinuxCallerLink::OpenStandardIo() {
  kind_ = Kind::kStandardIo;
  inFd_ = options_.standardInput;
  outFd_ = options_.standardOutput;
  // Both are saved before either changes: they are often the same terminal.
  savedIn_ = SavedLine::Save(inFd_);
  savedOut_ = SavedLine::Save(outFd_);
  PrepareTerminal(savedIn_, inFd_, true, false);
  PrepareTerminal(savedOut_, outFd_, true, false);
  const int inFlags = fcntl(inFd_, F_GETFL), outFlags = fcntl(outFd_, F_GETFL);
  if (inFlags >= 0) SetNonBlocking(inFd_, inFlags);
  if (outFlags >= 0) SetNonBlocking(outFd_, outFlags);
  if (inFlags < 0 || outFlags < 0) inputEnded_ = lost_ = true;  // closed: nobody is there
  socket_ = IsSocket(outFd_);
  inSocket_ = IsSocket(inFd_);
  modemLines_ = HasModemLines(inFd_);
}

void LinuxCallerLink::OpenDescriptor(int fd, bool rawTelnet) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) ThrowErrno("DOOR32.SYS handle " + std::to_string(fd));
  if (options_.errors && SameOpenFile(fd, options_.standardError)) options_.errors->Discard();
  kind_ = Kind::kDescriptor;
  inFd_ = outFd_ = fd;
  ownsFd_ = true;
  savedIn_ = SavedLine::Save(fd);
  PrepareTerminal(savedIn_, fd, false, false);
  SetNonBlocking(fd, flags);
  socket_ = inSocket_ = IsSocket(fd);
  modemLines_ = HasModemLines(fd);
  if (rawTelnet) telnet_ = std::make_unique<TelnetFilter>();
}

void LinuxCallerLink::OpenSerialDevice(int port) {
  const std::string path = options_.serialDevicePrefix + std::to_string(port - 1);
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const std::string name = "COM" + std::to_string(port) + ": " + path;
  if (fd < 0) {
    const int e = errno;
    throw RunTimeError(err::kDeviceUnavailable, name + ": " + std::strerror(e));
  }
  if (!isatty(fd)) {
    close(fd);
    throw RunTimeError(err::kDeviceUnavailable, name + " is not a serial line");
  }
  kind_ = Kind::kSerialDevice;
  inFd_ = outFd_ = fd;
  ownsFd_ = true;
  savedIn_ = SavedLine::Save(fd);
  // Speed and format stay as the BBS left them; with CLOCAL off the line follows the modem.
  PrepareTerminal(savedIn_, fd, false, true);
  modemLines_ = HasModemLines(fd);
}

void LinuxCallerLink::Close() {
  telnet_.reset();
  savedOut_.Restore();
  savedIn_.Restore();
  if (ownsFd_ && inFd_ >= 0) close(inFd_);
  kind_ = Kind::kNone;
  inFd_ = outFd_ = -1;
  ownsFd_ = socket_ = inSocket_ = modemLines_ = inputEnded_ = lost_ = false;
  input_.clear();
  inputHead_ = 0;
}

bool LinuxCallerLink::CarrierDetect() {
  int status = 0;
  if (ioctl(inFd_, TIOCMGET, &status) != 0) return false;  // a hung-up line answers EIO
  return (status & TIOCM_CD) != 0;
}

void LinuxCallerLink::Pump() {
  if (inFd_ < 0 || inputEnded_) return;
  if (inputHead_ == input_.size()) input_.clear(), inputHead_ = 0;
  char buf[4096];
  // Bounded, so a flood of telnet commands cannot hold the door here.
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t n = inSocket_ ? recv(inFd_, buf, sizeof buf, MSG_DONTWAIT) : read(inFd_, buf, sizeof buf);
    if (n > 0) {
      const std::string_view got(buf, static_cast<std::size_t>(n));
      if (telnet_)
        telnet_->Decode(got, input_);
      else
        input_.append(got);
      if (inputHead_ < input_.size()) return;
      continue;  // only telnet commands: look for data behind them
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of input, or a read error (EIO on a hung-up terminal, ECONNRESET on a socket).
    inputEnded_ = true;
    return;
  }
}

bool LinuxCallerLink::ByteReceived() {
  if (!Remote()) return false;
  if (inputHead_ < input_.size()) return true;
  Pump();
  return inputHead_ < input_.size();
}

std::uint8_t LinuxCallerLink::ReadByte() {
  if (!ByteReceived()) return 0;
  return static_cast<std::uint8_t>(input_[inputHead_++]);
}

bool LinuxCallerLink::CarrierLost() {
  if (kind_ == Kind::kNone) return false;
  if (signals_.HangupSignalled()) lost_ = true;
  if (lost_) return true;
  if (modemLines_ && !CarrierDetect()) lost_ = true;
  if (!lost_ && inputHead_ == input_.size()) {
    // Input already received is still the caller's; the line counts as lost once it is read.
    Pump();
    if (inputEnded_ && inputHead_ == input_.size()) lost_ = true;
  }
  if (!lost_ && outFd_ != inFd_) {
    // A pipe whose reader has gone shows POLLERR on the writing end before any write fails.
    pollfd p{outFd_, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) lost_ = true;
  }
  return lost_;
}

void LinuxCallerLink::SendText(std::string_view bytes) {
  // Output to a lost line is discarded in every carrier-watch mode: waiting for a line that
  // cannot come back would hang the door.
  if (!Remote() || lost_ || bytes.empty()) return;
  if (telnet_) {
    std::string escaped;
    escaped.reserve(bytes.size() + 8);
    telnet_->Encode(bytes, escaped);
    WriteAll(escaped);
  } else {
    WriteAll(bytes);
  }
}

void LinuxCallerLink::WriteAll(std::string_view bytes) {
  long long stallStart = -1;
  while (!bytes.empty()) {
    ssize_t n;
    if (socket_)
      n = send(outFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    else if (pipeIgnored_)
      n = write(outFd_, bytes.data(), bytes.size());
    else
      n = WriteWithoutSigpipe(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stallStart = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A live but slow line: wait for room in short slices, watching for the ways it can die.
      if (signals_.HangupSignalled() || (modemLines_ && !CarrierDetect())) {
        lost_ = true;
        return;
      }
      if (signals_.TerminateRequested()) return;  // the door is leaving; drop the rest
      const long long now = MonotonicMs();
      if (stallStart < 0) stallStart = now;
      if (now - stallStart >= options_.stallLimitMs) {
        lost_ = true;
        return;
      }
      pollfd p{outFd_, POLLOUT, 0};
      if (poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        lost_ = true;
        return;
      }
      continue;
    }
    lost_ = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
    return;
  }
}

void LinuxCallerLink::SetDtr(bool raised) {
  if (!Remote() || inFd_ < 0) return;
  if (modemLines_) {
    int dtr = TIOCM_DTR;
    ioctl(inFd_, raised ? TIOCMBIS : TIOCMBIC, &dtr);
  } else if (socket_ && !raised) {
    shutdown(outFd_, SHUT_RDWR);
    lost_ = true;
  }
}

int LinuxCallerLink::InputDescriptor() const {
  if (!Remote() || inputEnded_ || lost_) return -1;
  return inFd_;
}

}  // namespace brelk
