// The internet address an entry may carry in the last 60 bytes of its record: one host with a
// port for each of telnet, SSH and rlogin, and the results of the last checks. Older doors keep
// those bytes unread, so the address is sealed to its entry and is lost, never passed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "database/bbs_entry.h"
#include "database/host_name.h"

namespace brelk {

// The address in the reserved bytes, offsets in the record as beside the fields they follow.
// Integers little-endian like the rest of the record. The check value is CRC-32 (ISO-HDLC, as
// zlib's crc32) over bytes 0-1 (entryId) and 421-476, so an address copied into another entry, or
// kept in a record another node reused, does not pass.
namespace entry {
inline constexpr std::size_t kAddressMarkerOffset = 421;   // byte 'V'
inline constexpr std::size_t kAddressVersionOffset = 422;  // byte, 1 for this layout
inline constexpr std::size_t kTelnetPortOffset = 423;      // uint16, 0 = not offered
inline constexpr std::size_t kSshPortOffset = 425;         // uint16, 0 = not offered
inline constexpr std::size_t kRloginPortOffset = 427;      // uint16, 0 = not offered
inline constexpr std::size_t kLastAnsweredOffset = 429;    // int32 day number, 0 = never
inline constexpr std::size_t kLastCheckedOffset = 433;     // int32 day number, 0 = never
inline constexpr std::size_t kLastOutcomeOffset = 437;     // byte, CheckOutcome
inline constexpr std::size_t kHostOffset = 438;            // ASCII, zero bytes after it
inline constexpr std::size_t kHostWidth = 39;
inline constexpr std::size_t kAddressCheckOffset = 477;    // uint32 CRC-32
inline constexpr std::uint8_t kAddressMarker = 'V';
inline constexpr std::uint8_t kAddressVersion = 1;
static_assert(kAddressMarkerOffset == kReservedOffset && kAddressCheckOffset + 4 == kEntrySize);
static_assert(kHostOffset + kHostWidth == kAddressCheckOffset && kHostWidth == kMaxHostLength);
}  // namespace entry

// How the last check of an address ended; the values are the bytes stored.
enum class CheckOutcome : std::uint8_t {
  kNone = 0,        // not checked yet
  kAnswered = 1,    // connected and the system sent something
  kSilent = 2,      // connected, but nothing came
  kRefused = 3,     // the connection was refused
  kTimedOut = 4,    // no answer to the connection at all
  kNoSuchHost = 5,  // the name does not resolve
  // Added after the first five, so older records read the same; a door built before them
  // takes a record holding one for a record without an address, and leaves its bytes alone.
  kUnreachable = 6,   // no route to the host, or a firewall here refused the attempt
  kLookupFailed = 7,  // the name could not be looked up (no name server answered in time)
};

struct InternetAddress {
  std::string host;  // as host_name.h keeps it; an IPv6 address without brackets
  std::uint16_t telnetPort = 0, sshPort = 0, rloginPort = 0;  // 0 = not offered
  std::int32_t lastAnswered = 0;  // day number, 0 = never
  std::int32_t lastChecked = 0;   // day number, 0 = never
  CheckOutcome lastOutcome = CheckOutcome::kNone;

  bool operator==(const InternetAddress&) const = default;
};

// The entry's address, or nothing unless marker, version and check value pass against the
// entry's own entryId and the contents are ones SetInternetAddress writes.
std::optional<InternetAddress> ReadInternetAddress(const BbsEntry& entry);
// Seals the address to the entry's entryId as it is now. An address with a host that is not as
// host_name.h keeps it, with no port, or with an outcome outside CheckOutcome is refused: false,
// and the entry unchanged.
[[nodiscard]] bool SetInternetAddress(BbsEntry& entry, const InternetAddress& address);
// All 60 reserved bytes zero.
void ClearInternetAddress(BbsEntry& entry);
// Gives the entry a new entryId; an address it carried under the old one goes with it, sealed
// under the new one. Reserved bytes holding no address are left as they are.
void ChangeEntryId(BbsEntry& entry, std::int16_t id);

}  // namespace brelk
