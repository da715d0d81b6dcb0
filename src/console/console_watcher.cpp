// `brelk <N>/W` in three phases: connect and greet the door; the pump, which draws the door's
// screens through the same LinuxConsole a console call uses and sends keys as they come, until
// one of the ends in PumpEnd; and the end. The terminal is put back on every way out by the
// console's destructor (and by the saved-line handlers on a fatal signal); the last screen is
// then left on it as plain text, with a line after it when the sysop detached.
#include "console/console_watcher.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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
constexpr const char* kNotUnderstoodLine = "the door sent something this watcher does not understand";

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
    std::string line = cp437::ToUtf8(screen.RowText(row), false);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  if (!closing.empty()) out += closing + "\n";
  WriteToTerminal(out);
}

// The door's socket and what it has sent that has not been read yet.
struct Attachment {
  std::unique_ptr<UnixStream> door;
  cp::Decoder decoder{cp::Decoder::From::kDoor};
};

// Connects to the door listening at path and waits for its answer to the greeting, before the
// console is opened, so that a refusal is a line on the terminal as it was, not a full screen.
// Nothing, with why, when there is no call to attach to.
std::optional<Attachment> ConnectAndGreet(const std::string& path, std::string& why) {
  auto fail = [&why](std::string reason) {
    why = std::move(reason);
    return std::nullopt;
  };
  Attachment attached;
  attached.door = Connect(path, why);
  if (!attached.door) return std::nullopt;
  if (!attached.door->PeerTrusted()) return fail(path + " belongs to another user");
  // A door that refuses may have closed before the greeting arrives: its reason is read anyway.
  attached.door->SendAll(cp::EncodeHello());

  const auto deadline = std::chrono::steady_clock::now() + kGreetingTimeout;
  std::optional<cp::Message> first;
  while (!first) {
    const bool open = Receive(*attached.door, attached.decoder);
    first = attached.decoder.Next();
    if (attached.decoder.Failed()) return fail(kNotUnderstoodLine);
    if (first) break;
    if (!open) return fail("the door closed the connection");
    if (std::chrono::steady_clock::now() > deadline) return fail("the door did not answer");
    attached.door->WaitReadable(-1, kPollMs);
  }
  if (first->type == cp::Type::kRefused) return fail(first->payload);
  if (first->type != cp::Type::kWelcome || first->version != cp::kVersion)
    return fail("the door speaks another console protocol version");
  return attached;
}

// Why the pump stopped.
enum class PumpEnd {
  kCallEnded,         // the door said so, or said so and then closed
  kDetached,          // Alt-W: the call goes on without this watcher
  kNotUnderstood,     // a frame this watcher cannot read, or one the door does not send now
  kAskedToEnd,        // SIGTERM or SIGINT
  kTerminalHungUp,    // SIGHUP: the sysop's terminal went away
  kKeyNotSent,        // the door's end of the socket would not take a key: the door is gone
  kClosedWithoutEnd,  // the door closed the connection: it dropped this console, or it is gone
};

// Draws every Screen message that has come; anything else ends the pump.
std::optional<PumpEnd> DrawWhatCame(cp::Decoder& decoder, LinuxConsole& console, LocalScreen& screen) {
  while (std::optional<cp::Message> m = decoder.Next()) {
    if (m->type == cp::Type::kEnd) return PumpEnd::kCallEnded;
    if (m->type != cp::Type::kScreen) return PumpEnd::kNotUnderstood;
    cp::ApplyScreen(*m, screen);
    console.Present(screen, true);
  }
  if (decoder.Failed()) return PumpEnd::kNotUnderstood;
  return std::nullopt;
}

// Sends the keys typed since the last look. All of them are read even after one could not be
// sent, so that an Alt-W typed after it still detaches.
std::optional<PumpEnd> SendKeys(LinuxConsole& console, UnixStream& door) {
  bool sent = true;
  while (console.KeyWaiting()) {
    const std::optional<LocalKey> k = console.ReadKey();
    if (!k) break;
    if (k->alt && k->scan == kAltW) return PumpEnd::kDetached;
    if (cp::Sendable(*k) && !door.SendAll(cp::EncodeKey(*k))) sent = false;
  }
  if (!sent) return PumpEnd::kKeyNotSent;
  return std::nullopt;
}

// What the door sent before it closed the connection, drawn into screen only (it is left as
// text once the terminal is back); an End among it means the call ended.
PumpEnd AfterClose(cp::Decoder& decoder, LocalScreen& screen) {
  PumpEnd end = PumpEnd::kClosedWithoutEnd;
  while (std::optional<cp::Message> m = decoder.Next()) {
    if (m->type == cp::Type::kScreen) cp::ApplyScreen(*m, screen);
    if (m->type == cp::Type::kEnd) end = PumpEnd::kCallEnded;
  }
  return end;
}

// The door's screens drawn on the console and the console's keys sent to the door, until one
// of them, or a signal, ends it.
PumpEnd Pump(Attachment& attached, LinuxConsole& console, CallSignals& signals, LocalScreen& screen) {
  for (;;) {
    if (const std::optional<PumpEnd> end = DrawWhatCame(attached.decoder, console, screen)) return *end;
    if (signals.TerminateRequested()) return PumpEnd::kAskedToEnd;
    if (signals.HangupSignalled()) return PumpEnd::kTerminalHungUp;
    if (const std::optional<PumpEnd> end = SendKeys(console, *attached.door)) return *end;
    // Window size changes are followed at the next draw; redraw now so the sysop sees it.
    console.Present(screen, false);
    const bool heard = attached.door->WaitReadable(console.InputDescriptor(), kPollMs);
    if (heard && !Receive(*attached.door, attached.decoder)) return AfterClose(attached.decoder, screen);
  }
}

// The end, with the terminal the sysop's own again: the last screen as text, the closing line,
// and the exit code.
int Finish(int node, const std::string& path, const LocalScreen& screen, PumpEnd end, std::ostream& errors) {
  // Leaving on Alt-W looks like a call that ended unless it is said: the door goes on without a
  // sign on this terminal.
  const std::string closing = "Detached from node " + std::to_string(node) + "; the call goes on.";
  LeaveScreenAsText(screen, end == PumpEnd::kDetached ? closing : "");
  std::string why;
  switch (end) {
    case PumpEnd::kNotUnderstood:
      return Fail(errors, node, kNotUnderstoodLine);
    case PumpEnd::kClosedWithoutEnd:
      // A door that still listens has not ended: it dropped this console, whose screens backed
      // up (a stopped watcher, a slow terminal). Said so, or the sysop would take it for the
      // call's end.
      if (!Connect(path, why)) return 0;
      return Fail(errors, node, "the door dropped this console, which fell behind with the screens; the call goes on");
    case PumpEnd::kCallEnded:
    case PumpEnd::kDetached:
    case PumpEnd::kAskedToEnd:
    case PumpEnd::kTerminalHungUp:
    case PumpEnd::kKeyNotSent:
      return 0;
  }
  return 0;
}

}  // namespace

int RunConsoleWatcher(int node, std::ostream& errors) {
  if (node < 1) return Fail(errors, node, "/W needs the node number of a running call, as in 1/W");
  if (!BothTerminals()) return Fail(errors, node, "/W needs a terminal");
  // The window size, SIGTERM and SIGHUP, and the terminal put back on a crash, until the last
  // line is written.
  LinuxSignals signals;

  const std::string path = AttachedConsoleSocketName(node);
  std::string why;
  std::optional<Attachment> attached = ConnectAndGreet(path, why);
  if (!attached) return Fail(errors, node, why);

  LocalScreen screen;
  PumpEnd end;
  {
    std::unique_ptr<LinuxConsole> console = LinuxConsole::Open();
    if (!console) return Fail(errors, node, "this terminal cannot show the console (TERM?)");
    end = Pump(*attached, *console, signals, screen);
  }  // the console's destructor puts the terminal back
  return Finish(node, path, screen, end, errors);
}

}  // namespace brelk
