// What the idle benchmarks share: how long they wait (BRELK_IDLE_SECONDS, 10 by default) and the
// processor time used, from getrusage.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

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

}  // namespace brelk::bench
