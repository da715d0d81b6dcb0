// The 481-byte BBS entry record of BRELK.DAT, coded field by field at named offsets. Text fields
// are kept as the bytes they were stored with, so a record read and written back is unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/record_codec.h"

namespace brelk {

inline constexpr std::size_t kEntrySize = 481;

// Offsets and widths of the record, in file order.
namespace entry {
inline constexpr std::size_t kEntryIdOffset = 0;      // int16
inline constexpr std::size_t kEnteredByOffset = 2;    // text 25
inline constexpr std::size_t kEnteredByWidth = 25;
inline constexpr std::size_t kUpdatedOffset = 27;     // int32 day number
inline constexpr std::size_t kBbsNameOffset = 31;     // text 40
inline constexpr std::size_t kBbsNameWidth = 40;
inline constexpr std::size_t kLocationOffset = 71;    // text 40
inline constexpr std::size_t kLocationWidth = 40;
inline constexpr std::size_t kSysopOffset = 111;      // text 30
inline constexpr std::size_t kSysopWidth = 30;
inline constexpr std::size_t kSoftwareOffset = 141;   // text 20
inline constexpr std::size_t kSoftwareWidth = 20;
inline constexpr std::size_t kNode1PhoneOffset = 161; // text 20
inline constexpr std::size_t kNode1PhoneWidth = 20;
inline constexpr std::size_t kNode2PhoneOffset = 181; // text 20
inline constexpr std::size_t kNode2PhoneWidth = 20;
inline constexpr std::size_t kNetAddressOffset = 201; // text 30
inline constexpr std::size_t kNetAddressWidth = 30;
inline constexpr std::size_t kHdMegsOffset = 231;     // int16
inline constexpr std::size_t kCdRomsOffset = 233;     // int16
inline constexpr std::size_t kMaxBaudOffset = 235;    // int32
inline constexpr std::size_t kComment1Offset = 239;   // text 60
inline constexpr std::size_t kComment2Offset = 299;   // text 60
inline constexpr std::size_t kComment3Offset = 359;   // text 60
inline constexpr std::size_t kCommentWidth = 60;
inline constexpr std::size_t kFlagsOffset = 419;      // int16
inline constexpr std::size_t kReservedOffset = 421;   // 60 bytes: internet_address.h, else as found
inline constexpr std::size_t kReservedWidth = 60;
static_assert(kReservedOffset + kReservedWidth == kEntrySize);
}  // namespace entry

// Feature bits of flags; the upper eight bits are 0 in entries this system writes.
namespace feature {
inline constexpr std::int16_t kCallBack = 1;     // B
inline constexpr std::int16_t kFreeAccess = 2;   // F
inline constexpr std::int16_t kVisitingSysop = 4;  // V
inline constexpr std::int16_t kRipGraphics = 8;  // R
inline constexpr std::int16_t kV32 = 16;         // 3
inline constexpr std::int16_t kHst = 32;         // H
inline constexpr std::int16_t kZyxel = 64;       // Z
inline constexpr std::int16_t kV34 = 128;        // 4
}  // namespace feature

// One entry. A text member holds the field as stored (all its bytes, blanks and zero bytes
// included) after DecodeEntry; when encoded, a shorter value is blank-padded and a longer one cut.
struct BbsEntry {
  std::int16_t entryId = 0;
  std::string enteredBy;
  std::int32_t updated = 0;
  std::string bbsName;
  std::string location;
  std::string sysop;
  std::string software;
  std::string node1Phone;
  std::string node2Phone;
  std::string netAddress;
  std::int16_t hdMegs = 0;
  std::int16_t cdRoms = 0;
  std::int32_t maxBaud = 0;
  std::string comment1;
  std::string comment2;
  std::string comment3;
  std::int16_t flags = 0;
  std::array<std::uint8_t, entry::kReservedWidth> reserved{};

  bool operator==(const BbsEntry&) const = default;
};

using EntryBytes = std::array<std::uint8_t, kEntrySize>;

// rec must hold at least kEntrySize bytes.
BbsEntry DecodeEntry(codec::Bytes rec);
// The same into an existing entry, reusing its texts' storage: a scan of the whole list decodes
// every record into one entry without an allocation per field.
void DecodeEntryInto(codec::Bytes rec, BbsEntry& e);
void EncodeEntry(const BbsEntry& e, codec::MutableBytes rec);
EntryBytes EncodeEntry(const BbsEntry& e);

// A stored text with blanks and zero bytes removed at both ends: the value the form edits and the
// owner check compares.
std::string VisibleText(std::string_view stored);

// value as a text field of width bytes stores it: blank-padded on the right, or cut.
std::string StoredText(std::string_view value, std::size_t width);

// True when the field holds anything other than blanks and zero bytes.
bool HasText(std::string_view stored);

// Blanks an entry for a new one: every text field all blanks at its full width, the numbers and
// flags 0, enteredBy the caller's name cut to 25, the reserved bytes zero; entryId keeps what it
// held. The reserved bytes are cleared because they may hold the internet address of the entry
// read last, sealed to the id entryId still holds, and the append would carry it over.
void ClearEntry(BbsEntry& e, std::string_view callerName);

}  // namespace brelk
