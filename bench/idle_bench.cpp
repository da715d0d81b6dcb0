// Processor time of a call left waiting at a prompt: the key reader's wait through the
// supervisor's idle wait on the real Linux clock, link and multitasker (poll() for at most a
// tick per pass), against a loop that polls for input without giving up the processor, which
// is the upper bound. Each run waits BRELK_IDLE_SECONDS (10 by default) of real time and reports
// cpu_percent of one core from getrusage.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bench_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_caller_link.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_multitasker.h"
#include "platform/linux/linux_signals.h"
#include "supervision/supervisor.h"

namespace brelk {
namespace {

using Clock = std::chrono::steady_clock;



// The sysop presses a key once the deadline has passed; until then the keyboard is silent.
class KeyAtDeadline : public LocalKeyboard {
 public:
  explicit KeyAtDeadline(Clock::time_point deadline) : deadline_(deadline) {}
  bool KeyWaiting() override { return !taken_ && Clock::now() >= deadline_; }
  std::optional<LocalKey> ReadKey() override {
    if (!KeyWaiting()) return std::nullopt;
    taken_ = true;
    return LocalKey{'x', 0, false};
  }
  bool AltHeld() override { return false; }

 private:
  Clock::time_point deadline_;
  bool taken_ = false;
};

// A remote call on option S whose caller says nothing: the link reads a pipe nobody writes to.
struct WaitingCall {
  explicit WaitingCall(Clock::time_point deadline) : keyboard(deadline) {
    if (pipe(callerPipe) != 0) throw std::runtime_error("pipe");
    sink = open("/dev/null", O_WRONLY);
    LinuxLinkOptions options;
    options.standardInput = callerPipe[0];
    options.standardOutput = sink;
    options.standardIo = true;
    link = std::make_unique<LinuxCallerLink>(signals, options);
    sources.Add(*link);
    keyboards.Attach(keyboard, KeySource::kLocalConsole);
    multitasker = std::make_unique<LinuxMultitasker>(sources);
    platform = std::make_unique<Platform>(Platform{fake.screen, fake.presenters, keyboards, clock, *link, *multitasker,
                                                   fake.shell, fake.files, signals, sources});
    terminal = std::make_unique<Terminal>(*platform);
    keys = std::make_unique<KeyReader>(*terminal, state.caller);
    comm = std::make_unique<Comm>(*terminal, state);
    supervisor = std::make_unique<Supervisor>(*terminal, *keys, *comm, state);
    terminal->SetGraphics("1");
    terminal->SetHooks(supervisor.get());
    CommSettings settings;
    settings.portText = "1";
    settings.graphicsText = "1";
    settings.minutesText = "60";
    comm->CommStartup(settings);
    supervisor->ClearScreenWithHeader(true);
    terminal->TerminalWrite("Your choice: ");
  }
  ~WaitingCall() {
    link->Close();
    close(callerPipe[0]);
    close(callerPipe[1]);
    close(sink);
  }

  FakePlatform fake;  // screen, presenter, shell and files: not part of the wait
  LinuxSignals signals;
  LinuxClock clock;
  KeyAtDeadline keyboard;
  InputSources sources;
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

template <class Wait>
void Measure(benchmark::State& state, Wait&& wait) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    WaitingCall call(Clock::now() + bench::WaitLength());
    const double cpuBefore = bench::ProcessorSeconds(RUSAGE_SELF);
    const auto wallBefore = Clock::now();
    wait(call);
    cpu += bench::ProcessorSeconds(RUSAGE_SELF) - cpuBefore;
    wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["cpu_ms"] = cpu * 1000.0;
}

// The door at a prompt: GetKey waits in the idle wait until the key comes.
void BM_IdleWaitAtPrompt(benchmark::State& state) {
  Measure(state, [&](WaitingCall& call) {
    if (call.keys->GetKey(brelk::KeyCase::kAsTyped) != 'x') state.SkipWithError("the wait ended without the key");
  });
}

// The upper bound: the same checks in a loop that never gives up the processor.
void BM_BusyPollingLoop(benchmark::State& state) {
  Measure(state, [](WaitingCall& call) {
    while (!call.keys->KeyAvailable()) {
      call.supervisor->TimeCheck();
      benchmark::ClobberMemory();
    }
  });
}

BENCHMARK(BM_IdleWaitAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BusyPollingLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
