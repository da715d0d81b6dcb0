// The door's side of the attached sysop console, for a call with no console of its own: a Unix
// socket brelk-node<N>.sock in the door directory (mode 0600, peers of the door's user or root
// only) that one `brelk <N>/W` at a time attaches to. While a watcher is attached this object is
// on the run's presenter list (the local screen sent ready-drawn) and keyboard list (keys of the
// attached console); it leaves both when the watcher goes. Nothing here blocks: a watcher whose
// output backs up, who sends anything malformed, or who does not greet within a few seconds, is
// dropped, and the call goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/console_protocol.h"
#include "core/local_screen.h"
#include "platform/keyboard_list.h"
#include "platform/linux/unix_socket.h"
#include "platform/presenter_list.h"

namespace brelk {

// The socket's name for a node, in the current directory.
std::string AttachedConsoleSocketName(int nodeNumber);

class AttachedConsole : public ScreenPresenter, public LocalKeyboard {
 public:
  // How long a connection may hold the one watcher slot before its greeting, on the monotonic
  // clock. `brelk N/W` greets as soon as it connects; a connection that stays silent (a stuck
  // or stray client of the door's own user) would otherwise keep the sysop out for the rest of
  // the call.
  static constexpr std::chrono::milliseconds kGreetingDeadline{5000};

  // Listens for node nodeNumber (1 or more). Null when the socket cannot be made, or when the
  // name is taken by something that is not a stale socket (a live door on the same node, a file).
  // The listener joins keyboards (it has no keys of its own; looking at it takes new
  // connections), so the idle wait polls it.
  static std::unique_ptr<AttachedConsole> Listen(int nodeNumber, const LocalScreen& screen, PresenterList& presenters,
                                                 KeyboardList& keyboards,
                                                 std::chrono::milliseconds greetingDeadline = kGreetingDeadline);
  // Tells an attached watcher the call has ended, closes, and removes the socket file.
  ~AttachedConsole() override;
  AttachedConsole(const AttachedConsole&) = delete;
  AttachedConsole& operator=(const AttachedConsole&) = delete;

  // Sends the screen when it has changed; without force at most once every 50 ms.
  void Present(const LocalScreen& screen, bool force) override;
  void Suspend() override {}
  void Resume() override {}
  // The door itself still has no console: start-up and the error trap decide as before.
  bool HasConsole() const override { return false; }

  bool KeyWaiting() override;
  std::optional<LocalKey> ReadKey() override;
  bool AltHeld() override;

  // The watcher's connection, for the idle wait's poll(); -1 when none.
  int InputDescriptor() const override { return watcher_ ? watcher_->Descriptor() : -1; }
  bool Attached() const { return watcher_ && welcomed_; }

  // Waiting keys held at most; more are dropped (the sysop's typing cannot outrun a door that
  // reads a key every pass, so only a flood gets this far).
  static constexpr std::size_t kMaxKeys = 256;

 private:
  // The listening socket on the keyboard list: never a key, but every look at it takes new
  // connections and reads a watcher that has not been welcomed yet.
  class Listener : public LocalKeyboard {
   public:
    explicit Listener(AttachedConsole& owner) : owner_(owner) {}
    bool KeyWaiting() override {
      owner_.Pump();
      return false;
    }
    std::optional<LocalKey> ReadKey() override { return std::nullopt; }
    bool AltHeld() override { return false; }
    int InputDescriptor() const override { return owner_.socket_->Descriptor(); }

   private:
    AttachedConsole& owner_;
  };

  AttachedConsole(std::unique_ptr<UnixListener> socket, int nodeNumber, const LocalScreen& screen,
                  PresenterList& presenters, KeyboardList& keyboards, std::chrono::milliseconds greetingDeadline);
  // Closes a connection whose greeting is overdue, takes new connections and what the watcher
  // has sent.
  void Pump();
  void Accept();
  void ReadWatcher();
  void Handle(const console_protocol::Message& message);
  // Whole frame or drop: a frame the socket cannot take at once means the watcher is not reading.
  bool Send(const std::string& frame);
  void DropWatcher();
  void SendScreen(const LocalScreen& screen);

  std::unique_ptr<UnixListener> socket_;
  int nodeNumber_;
  const LocalScreen& screen_;
  PresenterList& presenters_;
  KeyboardList& keyboards_;
  Listener listener_{*this};
  long long greetingDeadlineMs_;
  std::unique_ptr<UnixStream> watcher_;
  bool welcomed_ = false;
  long long acceptedMs_ = 0;  // when watcher_ was taken, for the greeting deadline
  console_protocol::Decoder decoder_{console_protocol::Decoder::From::kConsole};
  std::deque<LocalKey> keys_;
  std::uint64_t sentGeneration_ = 0;
  bool sentValid_ = false;
  long long lastSendMs_ = -1000;
};

}  // namespace brelk
