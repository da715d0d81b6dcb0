// A call on the fake platform with the real terminal, key reader, communications and supervisor.
// The multitasker advances the fake clock one tick per release and lets a test act at a given
// moment of a wait (type a key, drop the carrier) and see when output reached the caller.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"
#include "core/run_time_error.h"
#include "supervision/supervisor.h"

namespace brelk {

inline constexpr std::int32_t kTicksPerClockSecond = 18;

class TickingMultitasker : public Multitasker {
 public:
  explicit TickingMultitasker(FakeClock& clock) : clock_(clock) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    ++releases;
    clock_.Advance(1);
    if (onTick) onTick();
  }
  std::function<void()> onTick;
  long releases = 0;

 private:
  FakeClock& clock_;
};

class TestShell : public CommandInterpreter {
 public:
  int RunShell() override {
    ++runs;
    if (during) during();
    return 0;
  }
  std::function<void()> during;
  int runs = 0;
};

class SupervisionTest : public ::testing::Test {
 protected:
  // Starts a call the way start-up does: the caller record, then CommStartup with the supervisor
  // hooked in, so the time keeper starts from the caller's minutes.
  void StartCall(const std::string& minutes, bool remote = true, bool ansi = true, int hour = 10, int minute = 0) {
    state.caller.userName = "Mary Smith";
    state.caller.securityLevel = "10";
    state.caller.minutesLeft = minutes;
    state.caller.connectRate = remote ? "19200" : "0";
    state.caller.comPort = remote ? "1" : "0";
    state.caller.graphics = ansi ? "1" : "0";
    const CommSettings settings = CommSettingsFor(state.caller);
    supervisor.SetEnvironmentName("Linux");
    supervisor.SetSysopMessages("Sysop says goodbye!   ", "Line dropped by the sysop.");
    terminal.SetGraphics(state.caller.graphics);  // as the start of the call does
    terminal.SetHooks(&supervisor);
    comm.CommStartup(settings);
    fp.clock.SetTimeOfDay(hour, minute, 0);  // start-up's own pauses are not this test's concern
    supervisor.StartClock(state.caller.MinutesGranted());
    terminal.Flush();
    fp.link.TakeSent();
    fp.link.dtrChanges.clear();
  }

  std::int32_t ClockSecondsNow() { return ClockSeconds(fp.clock); }

  // Runs fn; the exit code when it ended the call, nothing when it returned.
  template <class Fn>
  std::optional<int> EndCode(Fn&& fn) {
    try {
      fn();
    } catch (const EndOfCall& end) {
      return end.exitCode;
    }
    return std::nullopt;
  }

  static int Count(const std::string& haystack, std::string_view needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  }

  FakePlatform fp;
  TickingMultitasker multitasker{fp.clock};
  TestShell shell;
  Platform platform{fp.screen, fp.presenters, fp.keyboards, fp.clock,   fp.link,
                    multitasker, shell,       fp.files,     fp.signals, fp.inputs};
  Terminal terminal{platform};
  CallState state;
  KeyReader keys{terminal, state.caller};
  Comm comm{terminal, state};
  Supervisor supervisor{terminal, keys, comm, state};
};

}  // namespace brelk
