// What the terminal routines ask of the call supervisor above them. The terminal declares it
// and the supervisor implements it, so terminal code never depends on supervision code.
#pragma once

#include <cstdint>

namespace brelk {

class SupervisionHooks {
 public:
  virtual ~SupervisionHooks() = default;
  // The time check: after every write to the caller, at every look for a key. May end the call.
  virtual void TimeCheck() = 0;
  // The idle checks: carrier and the sysop's Alt keys. May end the call.
  virtual void IdleChecks() = 0;
  // Waits, supervised, until a local key or a byte from the caller is available; consumes nothing.
  virtual void IdleWait() = 0;
  // A sysop function key (-59 F1, -60 F2, -61 F3, -62 F4, -64 F6) read from a sysop keyboard;
  // returns the code the key reader hands to its caller. F1 and F2 end the call.
  virtual int SysopFunctionKey(int code) = 0;
  // Starts the call's time keeper with the minutes the caller was granted (communications
  // start-up).
  virtual void StartClock(std::int32_t minutesGranted) = 0;
};

}  // namespace brelk
