// Fuzzes the key reader and the field editor fed from the fake link and the fake keyboard.
// Input: one byte of options, then caller bytes; 0xFD x types local key x, 0xFE x presses the
// local extended key with scan code x, 0xFC x presses Alt with scan code x. The run ends when
// the input is used up: the wait then throws a private exception instead of waiting for ever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fake/fake_platform.h"
#include "terminal/key_reader.h"
#include "terminal/terminal.h"

namespace {

struct InputUsedUp {};

bool Empty(brelk::FakePlatform& fake) { return fake.keyboard.Pending() == 0 && fake.link.fromCaller.empty(); }

// The supervised wait: returns while input is waiting, ends the run when there is none.
class EndingHooks : public brelk::SupervisionHooks {
 public:
  explicit EndingHooks(brelk::FakePlatform& fake) : fake_(fake) {}
  void TimeCheck() override {}
  void IdleChecks() override {}
  void IdleWait() override {
    if (Empty(fake_)) throw InputUsedUp{};
  }
  int SysopFunctionKey(int code) override { return code == -64 ? 18 : code; }
  void StartClock(std::string_view) override {}

 private:
  brelk::FakePlatform& fake_;
};

// The unsupervised wait gives up the processor between looks; with no input left that ends the run.
class EndingMultitasker : public brelk::Multitasker {
 public:
  explicit EndingMultitasker(brelk::FakePlatform& fake) : fake_(fake) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    fake_.clock.Advance(1);
    if (Empty(fake_)) throw InputUsedUp{};
  }

 private:
  brelk::FakePlatform& fake_;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];

  brelk::FakePlatform fake;
  EndingMultitasker multitasker(fake);
  brelk::Platform platform = fake.With(multitasker);
  fake.link.Open(brelk::LinkOpenSettings{.port = 1});
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    if ((b == 0xFC || b == 0xFD || b == 0xFE) && i + 1 < size) {
      const std::uint8_t x = data[++i];
      if (b == 0xFD) fake.keyboard.Push(brelk::LocalKey{x, 0, false});
      if (b == 0xFE) fake.keyboard.PressExtended(x);
      if (b == 0xFC) fake.keyboard.PressAlt(x);
    } else {
      fake.link.fromCaller.push_back(b);
    }
  }

  brelk::Terminal terminal(platform);
  if (options & 0x01) {
    terminal.SetGraphics("1");
    terminal.SetEmulation(Emulation::kAnsi);
  }
  EndingHooks hooks(fake);
  if (options & 0x02) terminal.SetHooks(&hooks);
  brelk::CallerRecord caller;
  caller.rip = (options & 0x04) != 0;
  brelk::KeyReader keys(terminal, caller);

  try {
    if (options & 0x08) {
      const int maxLen = (options >> 4) % 8;
      for (;;) {
        std::string value = (options & 0x80) ? "x" : "";
        const std::size_t before = value.size();
        int exitCode = 0;
        keys.EditField("Field: ", value, maxLen, Pos{1 + (options >> 4), 3}, PcColour::kYellow, exitCode);
        Check(exitCode >= 1 && exitCode <= 6);
        Check(value.size() <= std::max<std::size_t>(before, static_cast<std::size_t>(maxLen)));
        for (char c : value) Check(c >= 32 && c <= 126);
      }
    }
    for (;;) {
      const int k = keys.GetKey(options & 0x10);
      // 1 and 255 can still come back as the third byte of a RIP "//x"; ESC never does.
      Check(k >= -255 && k <= 255 && k != 27);
    }
  } catch (const InputUsedUp&) {
  }
  Check(terminal.Interpreter().Row() >= 1 && terminal.Interpreter().Row() <= 23);
  return 0;
}
