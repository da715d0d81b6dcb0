// A fake platform with a console for configuration-mode tests, whose waits fail the test instead
// of hanging when the typed keys run out.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "support/bounded_multitasker.h"

namespace brelk::testing_config {

struct KeysRanOut : std::runtime_error {
  KeysRanOut() : std::runtime_error("the test typed too few keys") {}
};

// Runs peek at each release of the time slice: the moment a wait found no key.
struct PeekingMultitasker : Multitasker {
  std::function<void()> peek;
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override { peek(); }
};

// Types one key of a script each time a wait finds none, first keeping a copy of the screen, so
// a test sees the screen as it stood before each key.
struct ScriptedMultitasker : Multitasker {
  ScriptedMultitasker(FakeKeyboard& keyboard, const LocalScreen& screen) : keyboard_(keyboard), screen_(screen) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    shots.push_back(screen_);
    if (next >= script.size()) throw KeysRanOut();
    keyboard_.Type(script.substr(next++, 1));
  }
  std::string script;
  std::size_t next = 0;
  std::vector<LocalScreen> shots;  // shots[i]: the screen while waiting for script[i]

 private:
  FakeKeyboard& keyboard_;
  const LocalScreen& screen_;
};

struct ConfigFixture : ::testing::Test {
  FakePlatform fake;
  test_support::BoundedMultitasker multitasker{fake.clock, 100000, "the test typed too few keys"};
  Platform platform = With(multitasker);

  ConfigFixture() { fake.presenter.console = true; }

  // The fake platform with another multitasker, e.g. one that looks at the screen while waiting.
  Platform With(Multitasker& m) {
    return fake.With(m);
  }
  std::string& File(const std::string& name) { return fake.files.files[name]; }
  bool Has(const std::string& name) const { return fake.files.files.count(name) != 0; }
  std::string Row(int row) const { return fake.screen.RowText(row); }
  // Text of a row from col (1-based), trailing blanks dropped.
  std::string At(int col, int row, std::size_t width) const {
    return Row(row).substr(static_cast<std::size_t>(col - 1), width);
  }
};

}  // namespace brelk::testing_config
