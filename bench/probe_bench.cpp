// brelk-admin probe's engine on 1,000 targets on 127.0.0.1 (a third answering, a third silent, a
// third closed ports) with a 2 s timeout and 64 jobs, beside a plain serial loop of blocking
// connects with the same timeout: wall time against the engine's bound, peak memory, processor time;
// the engine on 32,767 targets, the list's limit; and the built `brelk-admin probe` on a door
// directory of 1,000 entries with those addresses (the list read, the engine, the locked write-back).
//
// Each run is measured in a child process of its own, from wait4's rusage: processor time and
// ru_maxrss of that run alone (the pages the child touched; what it only shares with the
// benchmark process after fork is not counted). The peers are served by another child, one poll()
// loop. BRELK_PROBE_TARGETS sets another number of targets for a quicker look; the serial loop
// takes about a third of them times the timeout (666 s at 1,000). The subcommand's run is the
// program itself, started by fork and exec, so its figures are those of brelk-admin alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin/probe.h"
#include "bench_database.h"
#include "database/index_files.h"
#include "database/internet_address.h"

namespace brelk::admin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = 2s;
constexpr std::size_t kJobs = 64;

std::size_t TargetCount() {
  const char* text = std::getenv("BRELK_PROBE_TARGETS");
  const long n = text != nullptr ? std::atol(text) : 0;
  return n > 0 ? static_cast<std::size_t>(n) : 1000;
}

int Listener(int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  if (backlog > 0 && listen(fd, backlog) != 0) std::abort();
  return fd;
}

std::uint16_t PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

// The peers, served by a child process until the benchmark process closes the control pipe: one
// listener greets each connection with a banner, one says nothing; both keep each connection
// until the client closes it. The closed port is a socket bound and never listening.
class Peers {
 public:
  Peers() : answering_(Listener(1024)), silent_(Listener(1024)), closed_(Listener(0)) {
    int control[2];
    if (pipe2(control, O_CLOEXEC) != 0) std::abort();
    server_ = fork();
    if (server_ == 0) {
      close(control[1]);
      Serve(control[0]);
      _exit(0);
    }
    close(control[0]);
    control_ = control[1];
  }
  ~Peers() {
    close(control_);
    waitpid(server_, nullptr, 0);
    close(answering_);
    close(silent_);
    close(closed_);
  }

  std::uint16_t answering() const { return PortOf(answering_); }
  std::uint16_t silent() const { return PortOf(silent_); }
  std::uint16_t closed() const { return PortOf(closed_); }

 private:
  void Serve(int control) const {
    std::vector<pollfd> fds{{control, POLLIN, 0}, {answering_, POLLIN, 0}, {silent_, POLLIN, 0}};
    while (true) {
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) return;
      for (std::size_t i = 1; i <= 2; ++i) {
        if (fds[i].revents == 0) continue;
        const int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (i == 1) send(fd, "Test BBS\r\n", 10, MSG_NOSIGNAL);
        fds.push_back({fd, POLLIN, 0});
      }
      for (std::size_t i = 3; i < fds.size();) {
        char buffer[256];
        if (fds[i].revents != 0 && recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
          close(fds[i].fd);
          fds[i] = fds.back();
          fds.pop_back();
          continue;
        }
        ++i;
      }
    }
  }

  int answering_, silent_, closed_;
  int control_ = -1;
  pid_t server_ = -1;
};

// Answering, silent and closed in turn; without silent ones, answering, closed, closed.
std::vector<ProbeTarget> Targets(const Peers& peers, std::size_t count, bool withSilent) {
  std::vector<ProbeTarget> targets;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t port = i % 3 == 0                ? peers.answering()
                               : i % 3 == 1 && withSilent ? peers.silent()
                                                          : peers.closed();
    targets.push_back({"127.0.0.1", port, ProbeService::kTelnet});
  }
  return targets;
}

// Outcome counts: answered, silent, refused, anything else.
using Counts = std::array<long, 4>;

Counts Expected(const Peers& peers, const std::vector<ProbeTarget>& targets) {
  Counts counts{};
  for (const ProbeTarget& t : targets) ++counts[t.port == peers.answering() ? 0 : t.port == peers.silent() ? 1 : 2];
  return counts;
}

// Runs run in a child of its own and reports its wall time, peak memory and processor time as
// the benchmark's counters, once its outcome counts are the expected ones.
template <class Run>
void MeasureInChild(benchmark::State& state, Run&& run, const Counts& expected, double boundSeconds) {
  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return state.SkipWithError("pipe");
    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      const Counts counts = run();
      const ssize_t written = write(pipeFds[1], counts.data(), sizeof counts);
      _exit(written == sizeof counts ? 0 : 1);
    }
    close(pipeFds[1]);
    Counts counts{};
    const ssize_t got = read(pipeFds[0], counts.data(), sizeof counts);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(wall);
    if (got != sizeof counts || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return state.SkipWithError("the run failed");
    }
    if (counts != expected) return state.SkipWithError("outcomes other than the peers'");
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    state.counters["targets"] = static_cast<double>(counts[0] + counts[1] + counts[2]);
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = boundSeconds;
    state.counters["wall_of_bound"] = wall / boundSeconds;
    state.counters["cpu_s"] = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    state.counters["maxrss_kib"] = static_cast<double>(usage.ru_maxrss);
  }
}

bool EnoughDescriptors(benchmark::State& state) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur >= kJobs + 64) return true;
  state.SkipWithError("ulimit -n is below the jobs and the peers' sockets");
  return false;
}

void MeasureEngine(benchmark::State& state, std::size_t count, bool withSilent) {
  if (!EnoughDescriptors(state)) return;
  const Peers peers;
  const std::vector<ProbeTarget> targets = Targets(peers, count, withSilent);
  const double rounds = static_cast<double>((targets.size() + kJobs - 1) / kJobs);
  MeasureInChild(
      state,
      [&] {
        ProbeOptions options;
        options.timeout = kTimeout;
        options.jobs = kJobs;
        Counts counts{};
        for (const ProbeResult& r : Probe(targets, options)) {
          ++counts[r.outcome == ProbeOutcome::kAnswered ? 0 : r.outcome == ProbeOutcome::kSilent ? 1
                   : r.outcome == ProbeOutcome::kRefused                                       ? 2
                                                                                               : 3];
        }
        return counts;
      },
      Expected(peers, targets), std::chrono::duration<double>(kTimeout).count() * rounds);
}

void BM_ProbeEngine(benchmark::State& state) { MeasureEngine(state, TargetCount(), true); }

// A list at the door's limit of 32,767 entries, with no silent peer, so the figure is the loop's
// own cost per target: a third answering, two thirds closed ports.
void BM_ProbeEngineAtListLimit(benchmark::State& state) { MeasureEngine(state, 32767, false); }

// The reference: one target at a time, a blocking connect bounded by SO_SNDTIMEO, then a
// blocking read of the first byte bounded by SO_RCVTIMEO.
void BM_SerialBlockingConnects(benchmark::State& state) {
  if (!EnoughDescriptors(state)) return;
  const Peers peers;
  const std::vector<ProbeTarget> targets = Targets(peers, TargetCount(), true);
  MeasureInChild(
      state,
      [&] {
        Counts counts{};
        const timeval timeout{static_cast<time_t>(std::chrono::seconds(kTimeout).count()), 0};
        for (const ProbeTarget& target : targets) {
          const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
          setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
          sockaddr_in addr{};
          addr.sin_family = AF_INET;
          addr.sin_port = htons(target.port);
          addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          char byte;
          if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ++counts[errno == ECONNREFUSED ? 2 : 3];
          } else {
            ++counts[recv(fd, &byte, 1, 0) == 1 ? 0 : 1];
          }
          close(fd);
        }
        return counts;
      },
      Expected(peers, targets), std::chrono::duration<double>(kTimeout).count() * static_cast<double>(targets.size()));
}

// brelk-admin probe as a sysop runs it, on a door directory whose 1,000 entries carry the
// targets' addresses (telnet on 127.0.0.1), with the same timeout and jobs. Its outcome counts
// come from its --json summary; every entry must hold its result afterwards.
void BM_AdminProbeSubcommand(benchmark::State& state) {
  if (!EnoughDescriptors(state)) return;
  const Peers peers;
  const std::vector<ProbeTarget> targets = Targets(peers, TargetCount(), true);
  std::vector<BbsEntry> entries = bench::RealisticEntries(targets.size(), 7);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].entryId = static_cast<std::int16_t>(i + 1);
    InternetAddress address;
    address.host = "127.0.0.1";
    address.telnetPort = targets[i].port;
    if (!SetInternetAddress(entries[i], address)) return state.SkipWithError("an address not stored");
  }
  bench::DatabaseOnDisk door(entries);
  RebuildIndexes(door.data());
  const std::string report = door.PathOf("probe.json");
  const std::string timeout = std::to_string(std::chrono::seconds(kTimeout).count());
  const std::string jobs = std::to_string(kJobs);
  const Counts expected = Expected(peers, targets);
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
      const char* argv[] = {BRELK_ADMIN_PATH, "--dir",         door.dir().c_str(), "probe", "--timeout",
                            timeout.c_str(),  "--jobs",        jobs.c_str(),       "--json", nullptr};
      execv(BRELK_ADMIN_PATH, const_cast<char* const*>(argv));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(wall);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("brelk-admin probe failed");

    std::ifstream in(report);
    const nlohmann::json summary = nlohmann::json::parse(in)["summary"];
    const nlohmann::json& o = summary["outcomes"];
    const Counts counts{o["answered"].get<long>(), o["silent"].get<long>(), o["refused"].get<long>(),
                        summary["services"].get<long>() - o["answered"].get<long>() - o["silent"].get<long>() -
                            o["refused"].get<long>()};
    if (counts != expected) return state.SkipWithError("outcomes other than the peers'");
    long stored = 0;
    for (std::int32_t r = 1; r <= door.data().CountEntries(); ++r) {
      const std::optional<InternetAddress> a = ReadInternetAddress(door.data().ReadEntryKeepingLabel(r));
      stored += a && a->lastChecked != 0 ? 1 : 0;
    }
    if (stored != static_cast<long>(entries.size())) return state.SkipWithError("results missing from the list");

    const double rounds = static_cast<double>((targets.size() + kJobs - 1) / kJobs);
    const double bound = std::chrono::duration<double>(kTimeout).count() * rounds;
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    state.counters["entries"] = static_cast<double>(stored);
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = bound;
    state.counters["wall_of_bound"] = wall / bound;
    state.counters["cpu_s"] = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    state.counters["maxrss_kib"] = static_cast<double>(usage.ru_maxrss);
  }
}

BENCHMARK(BM_ProbeEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AdminProbeSubcommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ProbeEngineAtListLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialBlockingConnects)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brelk::admin

BENCHMARK_MAIN();
