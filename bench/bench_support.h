// What the idle benchmarks share: how long they wait (BRELK_IDLE_SECONDS, 10 by default), the
// processor time used, from getrusage, and a silent call at a prompt for them to wait in.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_caller_link.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_multitasker.h"
#include "platform/linux/linux_signals.h"
#include "supervision/supervisor.h"

namespace brelk::bench {

inline std::chrono::steady_clock::duration WaitLength() {
  const char* text = std::getenv("BRELK_IDLE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 10;
  return std::chrono::seconds(seconds > 0 ? seconds : 10);
}

// who: RUSAGE_SELF or RUSAGE_THREAD.
inline double ProcessorSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sysop's one key, once the deadline has passed; until then the keyboard is silent.
class KeyAtDeadline : public LocalKeyboard {
 public:
  explicit KeyAtDeadline(std::chrono::steady_clock::time_point deadline, std::uint8_t key = 'x')
      : deadline_(deadline), key_(key) {}
  bool KeyWaiting() override { return !taken_ && std::chrono::steady_clock::now() >= deadline_; }
  std::optional<LocalKey> ReadKey() override {
    if (!KeyWaiting()) return std::nullopt;
    taken_ = true;
    return LocalKey{key_, 0, false};
  }
  bool AltHeld() override { return false; }

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::uint8_t key_;
  bool taken_ = false;
};

// An option-S call at "Your choice: " whose caller says nothing (a pipe nobody writes to, output
// to /dev/null), on the real clock, link and multitasker. A benchmark attaches the sysop's keys
// to keyboards, and an attached console to screen, presenters and keyboards.
struct QuietCall {
  // Names left empty are not set.
  explicit QuietCall(const std::string& userName = "", const std::string& sysopName = "") {
    if (pipe(callerPipe) != 0) throw std::runtime_error("pipe");
    sink = open("/dev/null", O_WRONLY);
    LinuxLinkOptions options;
    options.standardInput = callerPipe[0];
    options.standardOutput = sink;
    options.standardIo = true;
    link = std::make_unique<LinuxCallerLink>(signals, options);
    sources.Add(*link);
    multitasker = std::make_unique<LinuxMultitasker>(sources);
    platform = std::make_unique<Platform>(
        Platform{screen, presenters, keyboards, clock, *link, *multitasker, fake.shell, fake.files, signals, sources});
    terminal = std::make_unique<Terminal>(*platform);
    keys = std::make_unique<KeyReader>(*terminal, state.caller);
    comm = std::make_unique<Comm>(*terminal, state);
    supervisor = std::make_unique<Supervisor>(*terminal, *keys, *comm, state);
    if (!userName.empty()) state.caller.userName = userName;
    if (!sysopName.empty()) supervisor->SetSysopNames(sysopName, "");
    terminal->SetGraphics("1");
    terminal->SetHooks(supervisor.get());
    CommSettings settings;
    settings.port = 1;
    settings.emulation = Emulation::kAnsi;
    settings.minutes = 60;
    comm->CommStartup(settings);
    supervisor->ClearScreenWithHeader(true);
    terminal->TerminalWrite("Your choice: ");
  }
  ~QuietCall() {
    link->Close();
    close(callerPipe[0]);
    close(callerPipe[1]);
    close(sink);
  }
  QuietCall(const QuietCall&) = delete;
  QuietCall& operator=(const QuietCall&) = delete;

  FakePlatform fake;  // shell and files: not part of the wait
  LinuxSignals signals;
  LinuxClock clock;
  LocalScreen screen;
  InputSources sources;
  PresenterList presenters;
  KeyboardList keyboards{sources};
  int callerPipe[2] = {-1, -1};
  int sink = -1;
  std::unique_ptr<LinuxCallerLink> link;
  std::unique_ptr<LinuxMultitasker> multitasker;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Terminal> terminal;
  CallState state;
  std::unique_ptr<KeyReader> keys;
  std::unique_ptr<Comm> comm;
  std::unique_ptr<Supervisor> supervisor;
};

}  // namespace brelk::bench
