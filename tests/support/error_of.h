// The run-time error number an operation raises, for tests of how file and record operations
// fail: 0 when it raises none.
#pragma once

#include <functional>

#include "core/run_time_error.h"

namespace brelk::test_support {

inline int ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace brelk::test_support
