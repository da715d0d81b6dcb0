// Processor time of a call left waiting at a prompt: the key reader's wait through the
// supervisor's idle wait on the real Linux clock, link and multitasker (poll() for at most a
// tick per pass), against a loop that polls for input without giving up the processor, which
// is the upper bound. Each run waits BRELK_IDLE_SECONDS (10 by default) of real time and reports
// cpu_percent of one core from getrusage.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "bench_support.h"

namespace brelk {
namespace {

using Clock = std::chrono::steady_clock;

// A call at a prompt whose only key is the sysop's, at the deadline.
struct WaitingCall {
  explicit WaitingCall(Clock::time_point deadline) : keyboard(deadline) {
    call.keyboards.Attach(keyboard, KeySource::kLocalConsole);
  }
  ~WaitingCall() { call.keyboards.Detach(keyboard); }

  bench::KeyAtDeadline keyboard;
  bench::QuietCall call;
};

template <class Wait>
void Measure(benchmark::State& state, Wait&& wait) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    WaitingCall waiting(Clock::now() + bench::WaitLength());
    const double cpuBefore = bench::ProcessorSeconds(RUSAGE_SELF);
    const auto wallBefore = Clock::now();
    wait(waiting);
    cpu += bench::ProcessorSeconds(RUSAGE_SELF) - cpuBefore;
    wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["cpu_ms"] = cpu * 1000.0;
}

// The door at a prompt: GetKey waits in the idle wait until the key comes.
void BM_IdleWaitAtPrompt(benchmark::State& state) {
  Measure(state, [&](WaitingCall& waiting) {
    if (waiting.call.keys->GetKey(brelk::KeyCase::kAsTyped) != 'x') state.SkipWithError("the wait ended without the key");
  });
}

// The upper bound: the same checks in a loop that never gives up the processor.
void BM_BusyPollingLoop(benchmark::State& state) {
  Measure(state, [](WaitingCall& waiting) {
    while (!waiting.call.keys->KeyAvailable()) {
      waiting.call.supervisor->TimeCheck();
      benchmark::ClobberMemory();
    }
  });
}

BENCHMARK(BM_IdleWaitAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BusyPollingLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
