// The watcher's loop: poll() on the door's socket and the terminal, a Screen message drawn
// through the same LinuxConsole a console call uses, keys sent as they come. The terminal is
// put back on every way out by the console's destructor (and by the saved-line handlers on a
// fatal signal); the last screen is then left on it as plain text, with a line after it when
// the sysop detached.
#include "console/console_watcher.h"

#include <chrono>
#include <memory>
#include <string>

#include "console/attached_console.h"
#include "console/console_protocol.h"
#include "core/cp437.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_signals.h"
#include "platform/linux/unix_socket.h"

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

// The door's socket, or why there is none to attach to.
std::unique_ptr<UnixStream> Connect(const std::string& path, std::string& why) {
  UnixConnection c = ConnectUnixSocket(path);
  switch (c.failure) {
    case ConnectFailure::kNone: return std::move(c.stream);
    case ConnectFailure::kNameTooLong: why = "socket name too long"; break;
    case ConnectFailure::kNoSuchName: why = "no call to attach to (no " + path + " in this directory)"; break;
    case ConnectFailure::kNobodyListens:
      why = "no call to attach to (" + path + " is left from a door that ended)";
      break;
    case ConnectFailure::kNoSocket: why = c.error; break;
    case ConnectFailure::kOther: why = path + ": " + c.error; break;
  }
  return nullptr;
}

// Reads what is there into the decoder; false at end of stream or on an error.
bool Receive(UnixStream& door, cp::Decoder& decoder) {
  char buf[8192];
  for (;;) {
    const std::optional<std::size_t> n = door.Receive(buf);
    if (!n) return false;
    if (*n == 0) return true;
    decoder.Feed(std::string_view(buf, *n));
  }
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
  WriteToTerminal(out);
}

}  // namespace

int RunConsoleWatcher(int node, std::ostream& errors) {
  if (node < 1) return Fail(errors, node, "/W needs the node number of a running call, as in 1/W");
  if (!BothTerminals()) return Fail(errors, node, "/W needs a terminal");
  LinuxSignals signals;  // the window size, SIGTERM and SIGHUP, and the terminal put back on a crash

  std::string why;
  const std::string path = AttachedConsoleSocketName(node);
  const std::unique_ptr<UnixStream> door = Connect(path, why);
  if (!door) return Fail(errors, node, why);
  if (!door->PeerTrusted()) return Fail(errors, node, path + " belongs to another user");
  // A door that refuses may have closed before the greeting arrives: its reason is read anyway.
  door->SendAll(cp::EncodeHello());

  // The greeting first, so a refusal is a line on the terminal as it was, not a full screen.
  cp::Decoder decoder(cp::Decoder::From::kDoor);
  const auto deadline = std::chrono::steady_clock::now() + kGreetingTimeout;
  std::optional<cp::Message> first;
  while (!first) {
    const bool open = Receive(*door, decoder);
    first = decoder.Next();
    if (decoder.Failed()) return Fail(errors, node, "the door sent something this watcher does not understand");
    if (first) break;
    if (!open) return Fail(errors, node, "the door closed the connection");
    if (std::chrono::steady_clock::now() > deadline) return Fail(errors, node, "the door did not answer");
    door->WaitReadable(-1, kPollMs);
  }
  if (first->type == cp::Type::kRefused) return Fail(errors, node, first->payload);
  if (first->type != cp::Type::kWelcome || first->version != cp::kVersion)
    return Fail(errors, node, "the door speaks another console protocol version");

  LocalScreen screen;
  std::string failure;
  bool lost = false;      // the stream ended with no End message
  bool detached = false;  // Alt-W
  {
    std::unique_ptr<LinuxConsole> console = LinuxConsole::Open();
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
        if (cp::Sendable(*k) && !door->SendAll(cp::EncodeKey(*k))) running = false;
      }
      if (!running) break;
      // Window size changes are followed at the next draw; redraw now so the sysop sees it.
      console->Present(screen, false);
      if (door->WaitReadable(console->InputDescriptor(), kPollMs) && !Receive(*door, decoder)) {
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
  if (lost && Connect(path, why)) {
    return Fail(errors, node, "the door dropped this console, which fell behind with the screens; the call goes on");
  }
  return 0;
}

}  // namespace brelk
