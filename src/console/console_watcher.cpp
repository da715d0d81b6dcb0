// The watcher's loop: poll() on the door's socket and the terminal, a Screen message drawn
// through the same LinuxConsole a console call uses, keys sent as they come. The terminal is
// put back on every way out by the console's destructor (and by the saved-line handlers on a
// fatal signal); the last screen is then left on it as plain text, with a line after it when
// the sysop detached.
#include "console/console_watcher.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "console/attached_console.h"
#include "console/console_protocol.h"
#include "core/cp437.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_signals.h"

namespace brelk {

namespace cp = console_protocol;

namespace {

constexpr std::uint8_t kAltW = 17;  // PC Alt scan code of W: detach
// Wakes this often with nothing to do, for a lone Escape to count as the Escape key and for
// SIGTERM and SIGHUP; far below anything that shows as processor time.
constexpr int kPollMs = 100;
constexpr auto kGreetingTimeout = std::chrono::seconds(5);

// A failure before the console is open, or after it has been closed again.
int Fail(std::ostream& errors, int node, const std::string& why) {
  errors << "brelk: node " << node << ": " << why << '\n';
  return 1;
}

int Connect(const std::string& path, int& fd, std::string& why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return why = "socket name too long", -1;
  std::memcpy(addr.sun_path, path.data(), path.size());
  fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return why = std::strerror(errno), -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
  const int e = errno;
  close(fd);
  fd = -1;
  if (e == ENOENT) why = "no call to attach to (no " + path + " in this directory)";
  else if (e == ECONNREFUSED) why = "no call to attach to (" + path + " is left from a door that ended)";
  else why = path + ": " + std::strerror(e);
  return -1;
}

bool SendAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what is there into the decoder; false at end of stream or on an error.
bool Receive(int fd, cp::Decoder& decoder) {
  char buf[8192];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

// The door must be the sysop's own user (or root), as the door checks the watcher.
bool TrustedPeer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid() || cred.uid == 0;
}

// The last screen as plain text on the terminal, which is the sysop's own again, then the
// closing line, if any.
void LeaveScreenAsText(const LocalScreen& screen, const std::string& closing) {
  std::string out;
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    std::string line;
    for (int col = 1; col <= LocalScreen::kCols; ++col) cp437::AppendUtf8(line, cp437::ToUnicode(screen.At(col, row).ch));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  if (!closing.empty()) out += closing + "\n";
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int RunConsoleWatcher(int node, std::ostream& errors) {
  if (node < 1) return Fail(errors, node, "/W needs the node number of a running call, as in 1/W");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return Fail(errors, node, "/W needs a terminal");
  LinuxSignals signals;  // the window size, SIGTERM and SIGHUP, and the terminal put back on a crash

  int fd = -1;
  std::string why;
  const std::string path = AttachedConsoleSocketName(node);
  if (Connect(path, fd, why) != 0) return Fail(errors, node, why);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (!TrustedPeer(fd)) return Fail(errors, node, path + " belongs to another user");
  // A door that refuses may have closed before the greeting arrives: its reason is read anyway.
  SendAll(fd, cp::EncodeHello());

  // The greeting first, so a refusal is a line on the terminal as it was, not a full screen.
  cp::Decoder decoder(cp::Decoder::From::kDoor);
  const auto deadline = std::chrono::steady_clock::now() + kGreetingTimeout;
  std::optional<cp::Message> first;
  while (!first) {
    const bool open = Receive(fd, decoder);
    first = decoder.Next();
    if (decoder.Failed()) return Fail(errors, node, "the door sent something this watcher does not understand");
    if (first) break;
    if (!open) return Fail(errors, node, "the door closed the connection");
    if (std::chrono::steady_clock::now() > deadline) return Fail(errors, node, "the door did not answer");
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, kPollMs);
  }
  if (first->type == cp::Type::kRefused) return Fail(errors, node, first->payload);
  if (first->type != cp::Type::kWelcome || first->version != cp::kVersion)
    return Fail(errors, node, "the door speaks another console protocol version");

  LocalScreen screen;
  std::string failure;
  bool lost = false;      // the stream ended with no End message
  bool detached = false;  // Alt-W
  {
    std::unique_ptr<LinuxConsole> console = LinuxConsole::Open(STDIN_FILENO, STDOUT_FILENO);
    if (!console) return Fail(errors, node, "this terminal cannot show the console (TERM?)");
    bool running = true;
    while (running) {
      while (std::optional<cp::Message> m = decoder.Next()) {
        if (m->type == cp::Type::kScreen) {
          cp::ApplyScreen(*m, screen);
          console->Present(screen, true);
        } else if (m->type == cp::Type::kEnd) {
          running = false;
          break;
        } else {
          failure = "the door sent something this watcher does not understand";
          running = false;
          break;
        }
      }
      if (!running) break;
      if (decoder.Failed()) {
        failure = "the door sent something this watcher does not understand";
        break;
      }
      if (signals.TerminateRequested() || signals.HangupSignalled()) break;
      while (console->KeyWaiting()) {
        const std::optional<LocalKey> k = console->ReadKey();
        if (!k) break;
        if (k->alt && k->scan == kAltW) {
          running = false;
          detached = true;
          break;
        }
        if (cp::Sendable(*k) && !SendAll(fd, cp::EncodeKey(*k))) running = false;
      }
      if (!running) break;
      // Window size changes are followed at the next draw; redraw now so the sysop sees it.
      console->Present(screen, false);
      pollfd fds[2] = {{fd, POLLIN, 0}, {console->InputDescriptor(), POLLIN, 0}};
      poll(fds, console->InputDescriptor() >= 0 ? 2 : 1, kPollMs);
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Receive(fd, decoder)) {
        // The door is gone, or has dropped this console: what it sent last is drawn, then the
        // watcher ends.
        lost = true;
        while (std::optional<cp::Message> m = decoder.Next()) {
          if (m->type == cp::Type::kScreen) cp::ApplyScreen(*m, screen);
          if (m->type == cp::Type::kEnd) lost = false;
        }
        break;
      }
    }
  }  // the console's destructor puts the terminal back
  // Leaving on Alt-W looks like a call that ended unless it is said: the door goes on without a
  // sign on this terminal.
  LeaveScreenAsText(screen, detached ? "Detached from node " + std::to_string(node) + "; the call goes on." : "");
  if (!failure.empty()) return Fail(errors, node, failure);
  // A door that still listens has not ended: it dropped this console, whose screens backed up
  // (a stopped watcher, a slow terminal). Said so, or the sysop would take it for the call's end.
  int probe = -1;
  if (lost && Connect(path, probe, why) == 0) {
    close(probe);
    return Fail(errors, node, "the door dropped this console, which fell behind with the screens; the call goes on");
  }
  return 0;
}

}  // namespace brelk
