// The two settings records: QOVCFG.DAT (one 540-byte program settings record) and QOVNODE.DAT
// (one 158-byte node settings record per node). Text fields hold their stored bytes, full width;
// a record made from nothing is all zero bytes, text fields included, so a setting kept where the
// record was reserved and zero reads as off or empty in a record from before it existed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brelk {

struct ProgramSettings {
  static constexpr std::size_t kSize = 540;
  std::string boardName = std::string(40, '\0');        // 0, 40
  std::string sysopRealName = std::string(30, '\0');    // 40, 30
  std::string sysopAlias = std::string(30, '\0');       // 70, 30
  std::int16_t nodeCount = 0;                           // 100
  std::string dropFileName = std::string(12, '\0');     // 102, 12
  std::string bootUserMessage = std::string(50, '\0');  // 114, 50
  std::string hangUpMessage = std::string(50, '\0');    // 164, 50
  std::array<std::uint8_t, 10> reserved214{};
  // In the area that was reserved and zero at 224: a record from before them has both off.
  std::int16_t internetAddresses = 0;                   // 224, -1 on
  std::string dialingDirectory = std::string(50, '\0'); // 226, 50; blank: see DialingDirectoryPath
  std::array<std::uint8_t, 48> reserved276{};
  std::int32_t sysopSecLevel = 0;                       // 324
  std::int16_t listSortOrder = 0;                       // 328
  std::string ansiListFile = std::string(50, '\0');     // 330, 50
  std::string asciiListFile = std::string(50, '\0');    // 380, 50
  std::string listPauseCode = std::string(10, '\0');    // 430, 10
  std::array<std::uint8_t, 100> reserved440{};
};

// Entries carry an internet address on the form and in the viewer, and the call exit writes the
// SyncTERM dialing directory. Any value but 0 is on, as the node record's booleans are read.
inline bool InternetAddressesOn(const ProgramSettings& s) { return s.internetAddresses != 0; }

struct NodeSettings {
  static constexpr std::size_t kSize = 158;
  std::string dropFilePath = std::string(50, '\0');  // 0, 50
  std::int16_t comPort = 0;        // 50
  std::int16_t irq = 0;            // 52
  std::int16_t useFossil = 0;      // 54, -1 true
  std::int16_t runningNovell = 0;  // 56, -1 true
  std::array<std::uint8_t, 100> reserved58{};
};

}  // namespace brelk
