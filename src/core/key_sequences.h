// The escape sequences terminals send for the PC's extended keys, as data: a CSI or SS3 final byte
// and its parameters name a key, and the key has its PC scan codes plain, with Shift, Ctrl and Alt.
// Read by the sysop's console keyboard and by the caller's key reader, each with its own buffering.
#pragma once

#include <cstdint>
#include <optional>

namespace brelk::key_sequence {

// A key as the PC keyboard BIOS reports it: ascii 0 and a scan code for an extended key.
struct PcKey {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  bool alt = false;  // the Alt form, from the modifier parameter
  bool operator==(const PcKey&) const = default;
};

// ECMA-48 byte classes inside a control sequence.
constexpr bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// rxvt ends the Shift forms of its editing keys with '$' (ESC [ 3 $), an intermediate byte to
// ECMA-48: straight after a parameter's digit it is taken as the final byte.
constexpr bool EndsRxvtShiftKey(std::uint8_t b, std::uint8_t before) { return b == '$' && before >= '0' && before <= '9'; }

// A sequence's parameter bytes, taken one at a time: the first two numbers, each held below
// 10000 however many digits come, and the count of ';' separators.
struct Parameters {
  int values[2] = {0, 0};
  int separators = 0;
  // A parameter byte other than a digit or ';' came: a private marker ('<' '=' '>' '?') or ':'.
  // Terminals mark their reports and modes so (ESC [ ? 1 ; 2 c); no key sequence has one.
  bool marked = false;
  void Add(char c);
};

// The key a CSI (introducer '[') or SS3 ('O') sequence names by its final byte and parameters,
// with xterm's modifier parameter; nothing when it names no PC key or is marked.
std::optional<PcKey> SequenceKey(char introducer, char final, const Parameters& p);
// The Linux console's F1-F5, ESC [ [ A .. E; nothing for any other final byte.
std::optional<PcKey> LinuxFunctionKey(char final);
// The Alt form of an extended key (a terminal that sends Alt as an ESC in front of the key's
// sequence); any other key as it is.
PcKey WithAlt(PcKey key);

}  // namespace brelk::key_sequence
