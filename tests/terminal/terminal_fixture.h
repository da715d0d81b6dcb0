// A terminal and key reader on the fake platform, with a recording supervisor whose idle wait
// ends the test's input by throwing once the fake keyboards and link are empty.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "terminal/key_reader.h"
#include "terminal/terminal.h"

namespace brelk::term_test {

// Thrown by the recording supervisor's idle wait when no input is left: a reader that would
// wait for ever ends the test instead.
struct InputExhausted {};

class RecordingHooks : public SupervisionHooks {
 public:
  RecordingHooks(Terminal& terminal, FakePlatform& fake) : terminal_(terminal), fake_(fake) {}

  void TimeCheck() override { ++timeChecks; }
  void IdleChecks() override { ++idleChecks; }
  void IdleWait() override {
    ++idleWaits;
    heldBackAtWait.push_back(terminal_.PendingBytes());
    sentBeforeWait = fake_.link.sent;
    if (atWait) atWait(idleWaits);
    if (!fake_.keyboards.KeyWaiting() && fake_.link.fromCaller.empty()) throw InputExhausted{};
  }
  int SysopFunctionKey(int code) override {
    sysopKeys.push_back(code);
    return code == -64 ? 18 : code;
  }
  void StartClock(std::int32_t) override {}

  // Runs at every idle wait with its number (from 1), before the wait looks for input: what it
  // types arrives while the reader waits.
  std::function<void(int)> atWait;
  int timeChecks = 0, idleChecks = 0, idleWaits = 0;
  std::vector<std::size_t> heldBackAtWait;  // caller bytes not yet flushed at each wait
  std::string sentBeforeWait;               // what the caller had received at the last wait
  std::vector<int> sysopKeys;

 private:
  Terminal& terminal_;
  FakePlatform& fake_;
};

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() { fake.link.Open(LinkOpenSettings{.port = 1}); }

  void UseAnsi() {
    terminal.SetGraphics("1");
    terminal.SetEmulation(Emulation::kAnsi);
  }
  void UsePlain() {
    terminal.SetGraphics("0");
    terminal.SetEmulation(Emulation::kPlain);
  }
  void Supervise() { terminal.SetHooks(&hooks); }
  // Everything the caller has been sent, after a flush.
  std::string Sent() {
    terminal.Flush();
    return fake.link.TakeSent();
  }
  std::string Row(int row) { return fake.screen.RowText(row); }

  FakePlatform fake;
  Platform platform = fake.platform();
  Terminal terminal{platform};
  CallerRecord caller;
  KeyReader keys{terminal, caller};
  RecordingHooks hooks{terminal, fake};
};

inline constexpr char kEsc = '\x1b';
inline std::string Esc(std::string_view rest) { return std::string(1, kEsc) + std::string(rest); }

}  // namespace brelk::term_test
