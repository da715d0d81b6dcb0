// The key tables. References: xterm's ctlseqs ("PC-Style Function Keys": CSI n ~, CSI and SS3
// letter finals, modifier parameter 1 + Shift 1 + Alt 2 + Ctrl 4), the VT220 editing keypad,
// rxvt's $ ^ @ finals, the Linux console's ESC [ [ A..E; PC scan codes from the IBM AT BIOS tables.
#include "core/key_sequences.h"

#include <array>

namespace brelk::key_sequence {
namespace {

// An extended key and its scan codes plain, with Shift, with Ctrl and with Alt.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

enum KeyId { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
             kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kKeyCount };

constexpr std::array<ScanCodes, kKeyCount> kScanCodes = {{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151}, {72, 72, 141, 152}, {73, 73, 132, 153}, {75, 75, 115, 155},
    {77, 77, 116, 157}, {79, 79, 117, 159}, {80, 80, 145, 160}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
}};

// Modifier bits as xterm counts them, after subtracting 1 from the parameter.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

PcKey Extended(KeyId id, int modifiers) {
  const ScanCodes& k = kScanCodes[id];
  if (modifiers & kAlt) return PcKey{0, k.alt, true};
  if (modifiers & kCtrl) return PcKey{0, k.ctrl, false};
  if (modifiers & kShift) return PcKey{0, k.shift, false};
  return PcKey{0, k.plain, false};
}

// Finals that name a key by letter: CSI and SS3 A-D, H, F, P-S (CSI P-S with a modifier).
std::optional<KeyId> LetterKey(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return std::nullopt;
  }
}

// CSI n ~ (VT220 editing keypad and function keys).
std::optional<KeyId> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return std::nullopt;
  }
}

}  // namespace

void Parameters::Add(char c) {
  if (c >= '0' && c <= '9') {
    if (separators < 2 && values[separators] < 1000) values[separators] = values[separators] * 10 + (c - '0');
  } else if (c == ';') {
    ++separators;
  } else {
    marked = true;
  }
}

std::optional<PcKey> SequenceKey(char introducer, char final, const Parameters& p) {
  if (p.marked) return std::nullopt;
  int mods = p.separators >= 1 && p.values[1] > 1 ? p.values[1] - 1 : 0;
  std::optional<KeyId> id;
  if (introducer == 'O') {
    if (final == 'M') return PcKey{13, 0, false};  // keypad Enter in application mode
    // SS3 carries a modifier as its only parameter on some terminals (ESC O 5 P).
    if (p.separators == 0 && p.values[0] > 1) mods = p.values[0] - 1;
    id = LetterKey(final);
  } else if (final == '~' || final == '$' || final == '^' || final == '@') {
    id = TildeKey(p.values[0]);
    if (final == '$') mods |= kShift;
    if (final == '^') mods |= kCtrl;
    if (final == '@') mods |= kCtrl | kShift;
  } else if (final == 'Z') {
    return PcKey{0, 15, false};  // Shift-Tab
  } else {
    id = LetterKey(final);
  }
  if (!id) return std::nullopt;
  return Extended(*id, mods);
}

std::optional<PcKey> LinuxFunctionKey(char final) {
  if (final < 'A' || final > 'E') return std::nullopt;
  return Extended(static_cast<KeyId>(kF1 + (final - 'A')), 0);
}

PcKey WithAlt(PcKey key) {
  for (const ScanCodes& k : kScanCodes)
    if (key.scan == k.plain || key.scan == k.shift || key.scan == k.ctrl || key.scan == k.alt)
      return PcKey{0, k.alt, true};
  return key;
}

}  // namespace brelk::key_sequence
