// Processor time of the sysop's quiet moments, against a call waiting at a prompt: a chat left
// idle (its loop waits on the line and the keyboard for a tick at a time and redraws the clock),
// and an option-S call with `brelk 1/W` attached and idle, measured on both sides: the door,
// and the watcher process on a pseudo-terminal. Each run waits BRELK_IDLE_SECONDS (10 by
// default) of real time and reports cpu_percent of one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bench_support.h"
#include "console/attached_console.h"
#include "console/console_watcher.h"

namespace brelk {
namespace {

using Clock = std::chrono::steady_clock;

using bench::KeyAtDeadline;
using QuietCall = bench::QuietCall;

void Report(benchmark::State& state, double cpu, double wall, const char* name = "cpu_percent") {
  state.counters[name] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}

template <class Wait>
void MeasureDoor(benchmark::State& state, Wait&& wait) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    QuietCall call("Mary Ann", "Sam Sysop");
    const double cpuBefore = bench::ProcessorSeconds(RUSAGE_SELF);
    const auto wallBefore = Clock::now();
    wait(call, wallBefore + bench::WaitLength());
    cpu += bench::ProcessorSeconds(RUSAGE_SELF) - cpuBefore;
    wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
  }
  Report(state, cpu, wall);
}

// The reference: the door at a prompt, GetKey in the idle wait until the key comes.
void BM_PromptIdle(benchmark::State& state) {
  MeasureDoor(state, [&](QuietCall& call, Clock::time_point deadline) {
    KeyAtDeadline keyboard(deadline, 'x');
    call.keyboards.Attach(keyboard, KeySource::kLocalConsole);
    if (call.keys->GetKey(KeyCase::kAsTyped) != 'x') state.SkipWithError("the wait ended without the key");
    call.keyboards.Detach(keyboard);
  });
}

// F6, then nobody types until the sysop's Esc at the deadline.
void BM_ChatIdle(benchmark::State& state) {
  MeasureDoor(state, [&](QuietCall& call, Clock::time_point deadline) {
    KeyAtDeadline keyboard(deadline, 27);
    call.keyboards.Attach(keyboard, KeySource::kLocalConsole);
    if (call.supervisor->SysopFunctionKey(key::kF6) != key::kCtrlR) state.SkipWithError("the chat did not end");
    call.keyboards.Detach(keyboard);
  });
}

volatile sig_atomic_t alarmFd = -1;
void TypeAtAlarm(int) {
  if (alarmFd >= 0) (void)!write(alarmFd, "x", 1);
}

// The door at a prompt with `brelk 1/W` attached (a child process on a pseudo-terminal whose
// output a second child reads and drops); the watcher's 'x' at the deadline ends the wait, then
// Alt-W detaches it. cpu_percent is the door's, watcher_cpu_percent the watcher's whole run.
void BM_AttachedConsoleIdle(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::current_path();
  char dirTemplate[] = "/tmp/brelk-bench-XXXXXX";
  if (!mkdtemp(dirTemplate)) return state.SkipWithError("mkdtemp");
  std::filesystem::current_path(dirTemplate);
  double cpu = 0, wall = 0, watcherCpu = 0, watcherWall = 0;
  for (auto _ : state) {
    QuietCall call("Mary Ann", "Sam Sysop");
    std::unique_ptr<AttachedConsole> attached = AttachedConsole::Listen(1, call.screen, call.presenters, call.keyboards);
    if (!attached) return state.SkipWithError("no socket");
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    char slaveName[256];
    int slave = -1;
    if (openpty(&master, &slave, slaveName, nullptr, &ws) != 0) return state.SkipWithError("openpty");
    close(slave);
    const pid_t drain = fork();
    if (drain == 0) {
      char buf[4096];
      while (read(master, buf, sizeof buf) > 0) {
      }
      _exit(0);
    }
    const auto watcherStart = Clock::now();
    const pid_t watcher = fork();
    if (watcher == 0) {
      setsid();
      const int tty = open(slaveName, O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      close(master);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      _exit(RunConsoleWatcher(1, std::cerr));
    }
    while (!attached->Attached() && Clock::now() - watcherStart < std::chrono::seconds(5)) {
      call.keys->KeyAvailable();
      call.multitasker->ReleaseTimeSlice();
    }
    if (!attached->Attached()) return state.SkipWithError("the watcher did not attach");

    alarmFd = master;
    signal(SIGALRM, TypeAtAlarm);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bench::WaitLength()).count();
    const double cpuBefore = bench::ProcessorSeconds(RUSAGE_SELF);
    const auto wallBefore = Clock::now();
    alarm(static_cast<unsigned>(seconds));
    if (call.keys->GetKey(KeyCase::kAsTyped) != 'x') state.SkipWithError("the watcher's key did not come");
    cpu += bench::ProcessorSeconds(RUSAGE_SELF) - cpuBefore;
    wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
    alarmFd = -1;

    (void)!write(master, "\x1bw", 2);  // Alt-W
    int status = 0;
    rusage usage{};
    while (wait4(watcher, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    watcherWall += std::chrono::duration<double>(Clock::now() - watcherStart).count();
    auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    watcherCpu += secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the watcher did not detach cleanly");
    close(master);
    kill(drain, SIGTERM);
    waitpid(drain, nullptr, 0);
  }
  Report(state, cpu, wall);
  Report(state, watcherCpu, watcherWall, "watcher_cpu_percent");
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dirTemplate);
}

BENCHMARK(BM_PromptIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ChatIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AttachedConsoleIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
