// Coding of the address in the entry's reserved bytes, field by field at the offsets of the
// header, and the check value that ties it to the entry's id.
#include "database/internet_address.h"

#include <algorithm>
#include <array>

namespace brelk {

namespace {

using namespace entry;

// Offsets in the record, as the header names them, turned into offsets in BbsEntry::reserved.
constexpr std::size_t In(std::size_t recordOffset) { return recordOffset - kReservedOffset; }

// CRC-32/ISO-HDLC: polynomial 0x04C11DB7 taken bit-reversed (0xEDB88320), starting from all
// ones and inverted at the end; "123456789" gives 0xCBF43926.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t CrcUpdate(std::uint32_t crc, codec::Bytes bytes) {
  for (std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Over the entryId as the record stores it, then the reserved bytes up to the check value.
std::uint32_t CheckValue(const BbsEntry& e) {
  std::array<std::uint8_t, 2> id{};
  codec::PutInt16(id, 0, e.entryId);
  std::uint32_t crc = CrcUpdate(0xFFFFFFFFu, id);
  crc = CrcUpdate(crc, codec::Bytes(e.reserved.data(), In(kAddressCheckOffset)));
  return ~crc;
}

std::uint32_t StoredCheck(const BbsEntry& e) {
  return static_cast<std::uint32_t>(codec::GetInt32(e.reserved, In(kAddressCheckOffset)));
}

void Seal(BbsEntry& e) {
  codec::PutInt32(e.reserved, In(kAddressCheckOffset), static_cast<std::int32_t>(CheckValue(e)));
}

bool Sealed(const BbsEntry& e) {
  return e.reserved[In(kAddressMarkerOffset)] == kAddressMarker &&
         e.reserved[In(kAddressVersionOffset)] == kAddressVersion && StoredCheck(e) == CheckValue(e);
}

std::uint16_t GetPort(const BbsEntry& e, std::size_t offset) {
  return static_cast<std::uint16_t>(codec::GetInt16(e.reserved, In(offset)));
}

bool KnownOutcome(CheckOutcome o) {
  return static_cast<std::uint8_t>(o) <= static_cast<std::uint8_t>(CheckOutcome::kLookupFailed);
}

bool Storable(const InternetAddress& a) {
  const bool offered = a.telnetPort != 0 || a.sshPort != 0 || a.rloginPort != 0;
  return offered && KnownOutcome(a.lastOutcome) && IsKeptHost(a.host);
}

}  // namespace

std::optional<InternetAddress> ReadInternetAddress(const BbsEntry& e) {
  if (!Sealed(e)) return std::nullopt;
  InternetAddress a;
  const auto hostBegin = e.reserved.begin() + static_cast<std::ptrdiff_t>(In(kHostOffset));
  const auto hostEnd = hostBegin + static_cast<std::ptrdiff_t>(kHostWidth);
  const auto zero = std::find(hostBegin, hostEnd, std::uint8_t{0});
  if (!std::all_of(zero, hostEnd, [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  a.host.assign(hostBegin, zero);
  a.telnetPort = GetPort(e, kTelnetPortOffset);
  a.sshPort = GetPort(e, kSshPortOffset);
  a.rloginPort = GetPort(e, kRloginPortOffset);
  a.lastAnswered = codec::GetInt32(e.reserved, In(kLastAnsweredOffset));
  a.lastChecked = codec::GetInt32(e.reserved, In(kLastCheckedOffset));
  a.lastOutcome = static_cast<CheckOutcome>(e.reserved[In(kLastOutcomeOffset)]);
  // Sealed but not as this door writes: a writer with another idea of the layout, not an address.
  if (!Storable(a)) return std::nullopt;
  return a;
}

bool SetInternetAddress(BbsEntry& e, const InternetAddress& a) {
  if (!Storable(a)) return false;
  ClearInternetAddress(e);
  e.reserved[In(kAddressMarkerOffset)] = kAddressMarker;
  e.reserved[In(kAddressVersionOffset)] = kAddressVersion;
  codec::PutInt16(e.reserved, In(kTelnetPortOffset), static_cast<std::int16_t>(a.telnetPort));
  codec::PutInt16(e.reserved, In(kSshPortOffset), static_cast<std::int16_t>(a.sshPort));
  codec::PutInt16(e.reserved, In(kRloginPortOffset), static_cast<std::int16_t>(a.rloginPort));
  codec::PutInt32(e.reserved, In(kLastAnsweredOffset), a.lastAnswered);
  codec::PutInt32(e.reserved, In(kLastCheckedOffset), a.lastChecked);
  e.reserved[In(kLastOutcomeOffset)] = static_cast<std::uint8_t>(a.lastOutcome);
  std::copy(a.host.begin(), a.host.end(), e.reserved.begin() + static_cast<std::ptrdiff_t>(In(kHostOffset)));
  Seal(e);
  return true;
}

void ClearInternetAddress(BbsEntry& e) { e.reserved.fill(0); }

void ChangeEntryId(BbsEntry& e, std::int16_t id) {
  const bool carried = ReadInternetAddress(e).has_value();
  e.entryId = id;
  if (carried) Seal(e);
}

}  // namespace brelk
