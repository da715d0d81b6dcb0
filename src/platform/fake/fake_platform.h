// Deterministic stand-ins for every platform service, for tests: a clock the test moves, key
// and byte queues, and a link that records what the caller was sent.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/memory_file_system.h"
#include "platform/platform.h"

namespace brelk {

class FakeClock : public Clock {
 public:
  std::int32_t Ticks() override { return ticks_; }
  CalendarDate Today() override { return date_; }
  TimeOfDay Now() override;
  // Advancing past midnight wraps the ticks and moves the date on by a day.
  void PauseTicks(std::int32_t n) override { Advance(n); }

  void Advance(std::int32_t ticks);
  void SetTicks(std::int32_t ticks) { ticks_ = ticks; }
  void SetDate(CalendarDate d) { date_ = d; }
  // Places the clock at a wall-clock time of day (ticks derived from it).
  void SetTimeOfDay(int hour, int minute, int second);

 private:
  std::int32_t ticks_ = 0;
  CalendarDate date_{1996, 6, 15};
};

class FakeKeyboard : public LocalKeyboard {
 public:
  bool KeyWaiting() override { return !keys_.empty(); }
  std::optional<LocalKey> ReadKey() override;
  bool AltHeld() override { return !keys_.empty() && keys_.front().alt; }

  void Type(std::string_view text);          // ordinary keys
  void PressExtended(std::uint8_t scanCode);  // F1, arrows, ...
  void PressAlt(std::uint8_t scanCode);       // Alt-X and the rest
  void Push(LocalKey key) { keys_.push_back(key); }
  std::size_t Pending() const { return keys_.size(); }

 private:
  std::deque<LocalKey> keys_;
};

class FakeLink : public CallerLink {
 public:
  void Open(const LinkOpenSettings& s) override;
  void SetCarrierWatch(int mode) override { carrierWatch = mode; }
  void SendText(std::string_view bytes) override;
  bool ByteReceived() override { return open && !fromCaller.empty(); }
  std::uint8_t ReadByte() override;
  bool CarrierLost() override { return open && !carrier; }
  void SetDtr(bool raised) override { dtrChanges.push_back(raised); }
  bool HasDtr() const override { return hasDtr; }
  void Close() override { open = false; ++closes; }

  // Queues bytes as if the caller typed them.
  void CallerTypes(std::string_view bytes);
  // Everything sent so far, and clears it.
  std::string TakeSent();

  bool open = false;
  bool carrier = true;
  bool hasDtr = true;  // false: a socket or pseudo-terminal, whose hang-up does not wait
  int carrierWatch = 0;
  int closes = 0;
  LinkOpenSettings opened;
  std::string sent;               // all bytes sent since the last TakeSent
  std::size_t sendCalls = 0;      // one per SendText, the stand-in for a write() call
  std::deque<std::uint8_t> fromCaller;
  std::vector<bool> dtrChanges;
};

// Each release is one tick of the fake clock, so a test's idle waits and pauses move time on
// without a wall clock.
class FakeMultitasker : public Multitasker {
 public:
  explicit FakeMultitasker(FakeClock& clock) : clock_(clock) {}
  int DetectEnvironment() override { return environment; }
  void ReleaseTimeSlice() override {
    ++releases;
    clock_.Advance(1);
  }

  int environment = 0;
  long releases = 0;

 private:
  FakeClock& clock_;
};

class FakeShell : public CommandInterpreter {
 public:
  int RunShell() override { return ++runs, 0; }
  int runs = 0;
};

class RecordingPresenter : public ScreenPresenter {
 public:
  void Present(const LocalScreen& screen, bool force) override { ++presents, forced += force, shown = &screen; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  bool HasConsole() const override { return console; }
  void Beep() override { ++beeps; }
  int presents = 0, forced = 0, suspends = 0, resumes = 0, beeps = 0;
  bool console = false;
  const LocalScreen* shown = nullptr;  // the screen of the last Present
};

// Signals a test raises by setting the flags.
class FakeSignals : public CallSignals {
 public:
  bool TerminateRequested() override { return terminate; }
  bool HangupSignalled() override { return hangup; }
  bool terminate = false;
  bool hangup = false;
};

// A whole fake platform; platform() hands out the bundle the program takes. The local console's
// keyboard and presenter are attached from the start; AttachSecondConsole adds a second pair, as
// a sysop console attached to the running call would.
struct FakePlatform {
  FakePlatform() {
    presenters.Attach(presenter);
    keyboards.Attach(keyboard, KeySource::kLocalConsole);
    inputs.Add(link);
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  void AttachSecondConsole() {
    presenters.Attach(secondPresenter);
    keyboards.Attach(secondKeyboard, KeySource::kAttachedConsole);
  }
  void DetachSecondConsole() {
    presenters.Detach(secondPresenter);
    keyboards.Detach(secondKeyboard);
  }

  LocalScreen screen;
  InputSources inputs;
  PresenterList presenters;
  KeyboardList keyboards{inputs};
  RecordingPresenter presenter;
  FakeKeyboard keyboard;
  RecordingPresenter secondPresenter;
  FakeKeyboard secondKeyboard;
  FakeClock clock;
  FakeLink link;
  FakeMultitasker multitasker{clock};
  FakeShell shell;
  MemoryFileSystem files;
  FakeSignals signals;

  Platform platform() {
    return Platform{screen, presenters, keyboards, clock, link, multitasker, shell, files, signals, inputs};
  }
  // The same bundle with another multitasker (one that types keys or ends the test while waiting).
  Platform With(Multitasker& otherMultitasker) {
    return Platform{screen, presenters, keyboards, clock, link, otherMultitasker, shell, files, signals, inputs};
  }
};

}  // namespace brelk
