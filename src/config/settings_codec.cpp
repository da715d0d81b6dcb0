// The settings records to and from their stored bytes. Reserved ranges are carried through
// unchanged so a record rewritten by this program keeps what another version put there.
#include "config/settings_codec.h"

#include <algorithm>

#include "core/record_codec.h"

namespace brelk {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Padded(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, N> rec{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), rec.begin());
  return rec;
}

template <std::size_t N>
void GetBytes(codec::Bytes rec, std::size_t off, std::array<std::uint8_t, N>& out) {
  std::copy_n(rec.begin() + static_cast<std::ptrdiff_t>(off), N, out.begin());
}

template <std::size_t N>
void PutBytes(codec::MutableBytes rec, std::size_t off, const std::array<std::uint8_t, N>& in) {
  std::copy(in.begin(), in.end(), rec.begin() + static_cast<std::ptrdiff_t>(off));
}

}  // namespace

ProgramSettings DecodeProgramSettings(std::span<const std::uint8_t> bytes) {
  using namespace program_layout;
  const auto rec = Padded<ProgramSettings::kSize>(bytes);
  const codec::Bytes r(rec);
  ProgramSettings s;
  s.boardName = codec::GetText(r, kBoardName, kBoardNameWidth);
  s.sysopRealName = codec::GetText(r, kSysopRealName, kSysopRealNameWidth);
  s.sysopAlias = codec::GetText(r, kSysopAlias, kSysopAliasWidth);
  s.nodeCount = codec::GetInt16(r, kNodeCount);
  s.dropFileName = codec::GetText(r, kDropFileName, kDropFileNameWidth);
  s.bootUserMessage = codec::GetText(r, kBootUserMessage, kBootUserMessageWidth);
  s.hangUpMessage = codec::GetText(r, kHangUpMessage, kHangUpMessageWidth);
  GetBytes(r, kReserved214, s.reserved214);
  s.internetAddresses = codec::GetInt16(r, kInternetAddresses);
  s.dialingDirectory = codec::GetText(r, kDialingDirectory, kDialingDirectoryWidth);
  GetBytes(r, kReserved276, s.reserved276);
  s.sysopSecLevel = codec::GetInt32(r, kSysopSecLevel);
  s.listSortOrder = codec::GetInt16(r, kListSortOrder);
  s.ansiListFile = codec::GetText(r, kAnsiListFile, kAnsiListFileWidth);
  s.asciiListFile = codec::GetText(r, kAsciiListFile, kAsciiListFileWidth);
  s.listPauseCode = codec::GetText(r, kListPauseCode, kListPauseCodeWidth);
  GetBytes(r, kReserved440, s.reserved440);
  return s;
}

ProgramSettingsBytes EncodeProgramSettings(const ProgramSettings& s) {
  using namespace program_layout;
  ProgramSettingsBytes rec{};
  const codec::MutableBytes r(rec);
  codec::PutText(r, kBoardName, kBoardNameWidth, s.boardName);
  codec::PutText(r, kSysopRealName, kSysopRealNameWidth, s.sysopRealName);
  codec::PutText(r, kSysopAlias, kSysopAliasWidth, s.sysopAlias);
  codec::PutInt16(r, kNodeCount, s.nodeCount);
  codec::PutText(r, kDropFileName, kDropFileNameWidth, s.dropFileName);
  codec::PutText(r, kBootUserMessage, kBootUserMessageWidth, s.bootUserMessage);
  codec::PutText(r, kHangUpMessage, kHangUpMessageWidth, s.hangUpMessage);
  PutBytes(r, kReserved214, s.reserved214);
  codec::PutInt16(r, kInternetAddresses, s.internetAddresses);
  codec::PutText(r, kDialingDirectory, kDialingDirectoryWidth, s.dialingDirectory);
  PutBytes(r, kReserved276, s.reserved276);
  codec::PutInt32(r, kSysopSecLevel, s.sysopSecLevel);
  codec::PutInt16(r, kListSortOrder, s.listSortOrder);
  codec::PutText(r, kAnsiListFile, kAnsiListFileWidth, s.ansiListFile);
  codec::PutText(r, kAsciiListFile, kAsciiListFileWidth, s.asciiListFile);
  codec::PutText(r, kListPauseCode, kListPauseCodeWidth, s.listPauseCode);
  PutBytes(r, kReserved440, s.reserved440);
  return rec;
}

NodeSettings DecodeNodeSettings(std::span<const std::uint8_t> bytes) {
  using namespace node_layout;
  const auto rec = Padded<NodeSettings::kSize>(bytes);
  const codec::Bytes r(rec);
  NodeSettings n;
  n.dropFilePath = codec::GetText(r, kDropFilePath, kDropFilePathWidth);
  n.comPort = codec::GetInt16(r, kComPort);
  n.irq = codec::GetInt16(r, kIrq);
  n.useFossil = codec::GetInt16(r, kUseFossil);
  n.runningNovell = codec::GetInt16(r, kRunningNovell);
  GetBytes(r, kReserved58, n.reserved58);
  return n;
}

NodeSettingsBytes EncodeNodeSettings(const NodeSettings& n) {
  using namespace node_layout;
  NodeSettingsBytes rec{};
  const codec::MutableBytes r(rec);
  codec::PutText(r, kDropFilePath, kDropFilePathWidth, n.dropFilePath);
  codec::PutInt16(r, kComPort, n.comPort);
  codec::PutInt16(r, kIrq, n.irq);
  codec::PutInt16(r, kUseFossil, n.useFossil);
  codec::PutInt16(r, kRunningNovell, n.runningNovell);
  PutBytes(r, kReserved58, n.reserved58);
  return rec;
}


}  // namespace brelk
