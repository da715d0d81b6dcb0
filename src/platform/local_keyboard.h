// The sysop's keyboard as the BIOS reports it: ordinary keys, extended keys with PC scan codes
// (ascii 0), and the Alt shift state of the waiting key.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/input_sources.h"

namespace brelk {

struct LocalKey {
  std::uint8_t ascii = 0;  // 0 for an extended key or an Alt key
  std::uint8_t scan = 0;   // PC scan code (F1 59 .. F10 68, Up 72, Alt-X 45, ...)
  bool alt = false;        // typed with Alt held
  bool operator==(const LocalKey&) const = default;
};

namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF10 = 68;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                              kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr std::uint8_t kAltR = 19, kAltX = 45, kAltH = 35, kAltJ = 36, kAltMinus = 130,
                              kAltEquals = 131;
}  // namespace scan

class LocalKeyboard : public InputSource {
 public:
  // Never waits.
  virtual bool KeyWaiting() = 0;
  virtual std::optional<LocalKey> ReadKey() = 0;
  // The BIOS Alt state: true while the waiting key was typed with Alt.
  virtual bool AltHeld() = 0;
  // Readable when a key may be waiting, for the idle wait's poll(); -1 if none (a fake).
  int InputDescriptor() const override { return -1; }
};

}  // namespace brelk
