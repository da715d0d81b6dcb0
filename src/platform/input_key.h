// One key as the door reads it, with the place it was typed: the caller's link, the sysop's own
// console, or a sysop console attached to the running call. Code that answers the sysop (the
// function keys, the Alt keys, chat) tells the sources apart by this.
#pragma once

#include <cstdint>

namespace brelk {

enum class KeySource { kCaller, kLocalConsole, kAttachedConsole };

struct InputKey {
  KeySource source = KeySource::kCaller;
  std::uint8_t ascii = 0;  // the caller's byte, or the sysop key's character (0 for extended / Alt)
  std::uint8_t scan = 0;   // sysop keys only: the PC scan code
  bool alt = false;        // sysop keys only: typed with Alt held

  bool FromSysop() const { return source != KeySource::kCaller; }
  // An extended sysop key (F1, arrows, ...): read as -scan. A caller's 0 byte is an ordinary byte.
  bool Extended() const { return FromSysop() && ascii == 0; }
  bool operator==(const InputKey&) const = default;
};

}  // namespace brelk
