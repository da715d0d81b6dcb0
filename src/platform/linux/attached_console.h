// The door's side of the attached sysop console, for a call with no console of its own: a Unix
// socket brelk-node<N>.sock in the door directory (mode 0600, peers of the door's user or root
// only) that one `brelk <N>/W` at a time attaches to. While attached it is the call's presenter
// (the local screen sent ready-drawn) and its keyboard (the sysop's keys, marked as attached).
// Nothing here blocks: a watcher whose output backs up, or who sends anything malformed, is
// dropped, and the call goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/local_screen.h"
#include "platform/console_protocol.h"
#include "platform/local_keyboard.h"
#include "platform/screen_presenter.h"

namespace brelk {

// The socket's name for a node, in the current directory.
std::string AttachedConsoleSocketName(int nodeNumber);

class AttachedConsole : public ScreenPresenter, public LocalKeyboard {
 public:
  // Listens for node nodeNumber (1 or more). Null when the socket cannot be made, or when the
  // name is taken by something that is not a stale socket (a live door on the same node, a file).
  static std::unique_ptr<AttachedConsole> Listen(int nodeNumber, const LocalScreen& screen);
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

  // For the idle wait's poll(): the listening socket and the watcher's connection (-1 if none).
  int ListenDescriptor() const { return listenFd_; }
  int WatcherDescriptor() const { return watcherFd_; }
  bool Attached() const { return watcherFd_ >= 0 && welcomed_; }

  // Waiting keys held at most; more are dropped (the sysop's typing cannot outrun a door that
  // reads a key every pass, so only a flood gets this far).
  static constexpr std::size_t kMaxKeys = 256;

 private:
  AttachedConsole(int listenFd, std::string path, std::uint64_t inode, int nodeNumber, const LocalScreen& screen);
  // Takes new connections and what the watcher has sent.
  void Pump();
  void Accept();
  void ReadWatcher();
  void Handle(const console_protocol::Message& message);
  // Whole frame or drop: a frame the socket cannot take at once means the watcher is not reading.
  bool Send(const std::string& frame);
  void DropWatcher();
  void SendScreen(const LocalScreen& screen);

  int listenFd_;
  std::string path_;
  std::uint64_t inode_;
  int nodeNumber_;
  const LocalScreen& screen_;
  int watcherFd_ = -1;
  bool welcomed_ = false;
  console_protocol::Decoder decoder_{console_protocol::Decoder::From::kConsole};
  std::deque<LocalKey> keys_;
  std::uint64_t sentGeneration_ = 0;
  bool sentValid_ = false;
  long long lastSendMs_ = -1000;
};

}  // namespace brelk
