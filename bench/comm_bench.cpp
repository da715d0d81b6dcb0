// The caller's link on Linux: processor time of the platform's wait loop (poll() for at most a
// tick, then the carrier and input tests a pass of the idle wait makes) while a caller on a
// DOOR32 socket or an option-S pty says nothing for BRELK_IDLE_SECONDS (10 by default), and the
// bytes and real write() calls one full screen costs on the option-S stdio link. write() is
// interposed in this program to count the calls on the link's descriptor (no strace needed).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_caller_link.h"
#include "platform/linux/linux_multitasker.h"
#include "terminal/display_helpers.h"
#include "terminal/terminal.h"

namespace {
std::atomic<int> countedDescriptor{-1};
std::atomic<long> countedWrites{0};
}  // namespace

// Every write() of this program, the link's included, goes through here.
extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  if (fd == countedDescriptor.load(std::memory_order_relaxed)) countedWrites.fetch_add(1, std::memory_order_relaxed);
  return syscall(SYS_write, fd, buf, n);
}

namespace brelk {
namespace {

using Steady = std::chrono::steady_clock;



// arg 0: DOOR32 socket; arg 1: option S on a pseudo-terminal.
void BM_LinkWaitAtPrompt(benchmark::State& state) {
  FakeSignals signals;
  LinuxLinkOptions options;
  int callerEnd = -1, doorEnd = -1;
  LinkOpenSettings open;
  open.port = 1;
  if (state.range(0) == 0) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
    callerEnd = sv[0];
    doorEnd = sv[1];
    open.handle = doorEnd;
  } else {
    callerEnd = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(callerEnd);
    unlockpt(callerEnd);
    doorEnd = ::open(ptsname(callerEnd), O_RDWR | O_NOCTTY);
    options.standardInput = options.standardOutput = doorEnd;
    options.standardIo = true;
  }
  LinuxCallerLink link(signals, options);
  InputSources sources;
  sources.Add(link);
  LinuxMultitasker multitasker(sources);
  link.Open(open);
  double cpu = 0, wall = 0;
  long passes = 0;
  for (auto _ : state) {
    const auto deadline = Steady::now() + bench::WaitLength();
    const double cpuBefore = bench::ProcessorSeconds(RUSAGE_THREAD);
    const auto wallBefore = Steady::now();
    while (Steady::now() < deadline && !link.ByteReceived()) {
      if (link.CarrierLost()) state.SkipWithError("carrier lost while waiting");
      multitasker.ReleaseTimeSlice();
      ++passes;
    }
    cpu += bench::ProcessorSeconds(RUSAGE_THREAD) - cpuBefore;
    wall += std::chrono::duration<double>(Steady::now() - wallBefore).count();
  }
  link.Close();
  close(callerEnd);
  close(doorEnd);
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  state.counters["passes_per_second"] = wall > 0 ? static_cast<double>(passes) / wall : 0.0;
}

// A full condensed-listing screen, each of 23 rows placed and printed in four colours, then the
// flush that comes before every wait, sent through the stdio link to a pipe.
void BM_FullScreenOnStdioLink(benchmark::State& state) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  FakePlatform fake;
  LinuxLinkOptions options;
  options.standardInput = in[0];
  options.standardOutput = out[1];
  options.standardIo = true;
  LinuxCallerLink link(fake.signals, options);
  Platform platform{fake.screen, fake.presenters, fake.keyboards, fake.clock,   link,
                    fake.multitasker, fake.shell,   fake.files,     fake.signals, fake.inputs};
  Terminal terminal(platform);
  terminal.SetGraphics("1");
  terminal.SetEmulation(Emulation::kAnsi);
  LinkOpenSettings open;
  open.port = 1;
  link.Open(open);
  countedDescriptor = out[1];
  std::size_t bytes = 0;
  long writesBefore = countedWrites;
  char sink[65536];
  for (auto _ : state) {
    terminal.TerminalClear();
    for (int row = 1; row <= 23; ++row) {
      Pos at{1, row};
      ColourPrint(terminal, "^" + std::to_string(row) + "^ |The Lighthouse BBS      |", at, PcColour::kLightGrey, PcColour::kBlue);
      at = Pos{28, row};
      ColourPrint(terminal, "~(555) 123-4567~ `14400` V.32bis", at, PcColour::kBrightWhite, PcColour::kBlack);
      at = Pos{62, row};
      ColourPrint(terminal, "Updated ^06/15/96^", at, PcColour::kLightGreen, PcColour::kBlack);
    }
    terminal.Flush();
    for (ssize_t n; (n = read(out[0], sink, sizeof sink)) > 0;) bytes += static_cast<std::size_t>(n);
  }
  const long writes = countedWrites - writesBefore;
  countedDescriptor = -1;
  link.Close();
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
  const auto perScreen = benchmark::Counter::kAvgIterations;
  state.counters["bytes_per_screen"] = benchmark::Counter(static_cast<double>(bytes), perScreen);
  state.counters["writes_per_screen"] = benchmark::Counter(static_cast<double>(writes), perScreen);
}

BENCHMARK(BM_LinkWaitAtPrompt)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FullScreenOnStdioLink);

}  // namespace
}  // namespace brelk

BENCHMARK_MAIN();
