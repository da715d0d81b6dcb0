// Fuzzes the key reader and the field editor fed from the fake link and the fake keyboard.
// Input: one byte of options, one whose low bit makes a UTF-8 call, then caller bytes; 0xFD x types local key x, 0xFE x presses the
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
  void StartClock(std::int32_t) override {}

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
  if (size < 2) return 0;
  const std::uint8_t options = data[0];

  brelk::FakePlatform fake;
  EndingMultitasker multitasker(fake);
  brelk::Platform platform = fake.With(multitasker);
  fake.link.Open(brelk::LinkOpenSettings{.port = 1});
  const bool utf8 = (data[1] & 0x01) != 0;
  for (std::size_t i = 2; i < size; ++i) {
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
    terminal.SetEmulation(brelk::Emulation::kAnsi);
  }
  if (utf8) terminal.SetCharset(brelk::CallerCharset::kUtf8);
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
        brelk::FieldExit exitCode{};
        keys.EditField("Field: ", value, maxLen, brelk::Pos{1 + (options >> 4), 3}, brelk::PcColour::kYellow,
                       exitCode);
        const int code = static_cast<int>(exitCode);
        Check(code >= 1 && code <= 6);
        Check(value.size() <= std::max<std::size_t>(before, static_cast<std::size_t>(maxLen)));
        // Printable ASCII, and for a UTF-8 caller the CP437 bytes 128-254 read back from it.
        for (char c : value) {
          const auto b = static_cast<std::uint8_t>(c);
          Check((b >= 32 && b <= 126) || (utf8 && b >= 128 && b <= 254));
        }
      }
    }
    for (;;) {
      const int k = keys.GetKey((options & 0x10) != 0 ? brelk::KeyCase::kUpper : brelk::KeyCase::kAsTyped);
      // 1 and 255 can still come back as the third byte of a RIP "//x"; ESC never does.
      Check(k >= -255 && k <= 255 && k != 27);
    }
  } catch (const InputUsedUp&) {
  }
  Check(terminal.Interpreter().Row() >= 1 && terminal.Interpreter().Row() <= 23);
  return 0;
}
