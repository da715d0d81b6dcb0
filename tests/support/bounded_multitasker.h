// A multitasker for tests that run a whole flow: one fake-clock tick per release of the time
// slice, as FakeMultitasker, but a flow that waits far longer than its test needs (for a key the
// test never gave) fails with a message instead of hanging.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/fake/fake_platform.h"

namespace brelk::test_support {

class BoundedMultitasker : public Multitasker {
 public:
  BoundedMultitasker(FakeClock& clock, long maxReleases, std::string whenExceeded)
      : clock_(clock), maxReleases_(maxReleases), whenExceeded_(std::move(whenExceeded)) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    clock_.Advance(1);
    if (++releases > maxReleases_) throw std::runtime_error(whenExceeded_);
  }
  long releases = 0;

 private:
  FakeClock& clock_;
  long maxReleases_;
  std::string whenExceeded_;
};

}  // namespace brelk::test_support
