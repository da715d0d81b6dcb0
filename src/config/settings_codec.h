// Byte layout of the two settings records, field by field at named offsets, and the rule every
// reader applies to a stored text field (zero bytes count as blanks, trailing blanks dropped).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/settings_records.h"
// FieldText and CleanField read the records' text fields.
#include "core/text.h"

namespace brelk {

namespace program_layout {
inline constexpr std::size_t kBoardName = 0, kBoardNameWidth = 40;
inline constexpr std::size_t kSysopRealName = 40, kSysopRealNameWidth = 30;
inline constexpr std::size_t kSysopAlias = 70, kSysopAliasWidth = 30;
inline constexpr std::size_t kNodeCount = 100;
inline constexpr std::size_t kDropFileName = 102, kDropFileNameWidth = 12;
inline constexpr std::size_t kBootUserMessage = 114, kBootUserMessageWidth = 50;
inline constexpr std::size_t kHangUpMessage = 164, kHangUpMessageWidth = 50;
inline constexpr std::size_t kReserved214 = 214;
inline constexpr std::size_t kInternetAddresses = 224;  // int16 in what was reserved at 224
inline constexpr std::size_t kDialingDirectory = 226, kDialingDirectoryWidth = 50;
inline constexpr std::size_t kReserved276 = 276;
inline constexpr std::size_t kSysopSecLevel = 324;
inline constexpr std::size_t kListSortOrder = 328;
inline constexpr std::size_t kAnsiListFile = 330, kAnsiListFileWidth = 50;
inline constexpr std::size_t kAsciiListFile = 380, kAsciiListFileWidth = 50;
inline constexpr std::size_t kListPauseCode = 430, kListPauseCodeWidth = 10;
inline constexpr std::size_t kReserved440 = 440;
static_assert(kReserved276 + 48 == kSysopSecLevel);
}  // namespace program_layout

namespace node_layout {
inline constexpr std::size_t kDropFilePath = 0, kDropFilePathWidth = 50;
inline constexpr std::size_t kComPort = 50;
inline constexpr std::size_t kIrq = 52;
inline constexpr std::size_t kUseFossil = 54;
inline constexpr std::size_t kRunningNovell = 56;
inline constexpr std::size_t kReserved58 = 58;
}  // namespace node_layout

using ProgramSettingsBytes = std::array<std::uint8_t, ProgramSettings::kSize>;
using NodeSettingsBytes = std::array<std::uint8_t, NodeSettings::kSize>;

// Bytes beyond the end of a short input read as zero, as a record past the end of a file does.
ProgramSettings DecodeProgramSettings(std::span<const std::uint8_t> bytes);
ProgramSettingsBytes EncodeProgramSettings(const ProgramSettings& settings);
NodeSettings DecodeNodeSettings(std::span<const std::uint8_t> bytes);
NodeSettingsBytes EncodeNodeSettings(const NodeSettings& node);


}  // namespace brelk
