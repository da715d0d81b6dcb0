// Door directories for the end-to-end tests: the two settings files and the drop files a BBS
// leaves for a call (DORINFO1.DEF, DOOR32.SYS), written the way each test's call needs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings_codec.h"
#include "database/bbs_entry.h"
#include "support/e2e_harness.h"

namespace brelk::e2e {

inline std::string Bytes(const auto& array) { return std::string(array.begin(), array.end()); }

// Drop files and lists end their lines the DOS way.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One node whose drop file lies in the door directory.
inline ProgramSettings BoardSettings(const std::string& boardName, const std::string& dropFileName) {
  ProgramSettings settings;
  settings.boardName = boardName;
  settings.nodeCount = 1;
  settings.dropFileName = dropFileName;
  return settings;
}

// QOVCFG.DAT, and QOVNODE.DAT with the same record for each of the settings' nodes.
inline void WriteSettingsFiles(const TempDir& dir, const ProgramSettings& settings, const NodeSettings& node = {}) {
  dir.Write("QOVCFG.DAT", Bytes(EncodeProgramSettings(settings)));
  std::string records;
  for (int n = 0; n < settings.nodeCount; ++n) records += Bytes(EncodeNodeSettings(node));
  dir.Write("QOVNODE.DAT", records);
}

// DORINFO1.DEF's lines; the board name stands as a BBS writes it there, in capitals.
struct DorinfoCall {
  std::string board;
  std::string comPort = "COM1";
  std::string first = "MARY";
  std::string last = "ANN";
  std::string graphics = "1";
  std::string minutes = "60";
  std::string baud = "19200 BAUD,N,8,1";
};

inline std::string Dorinfo(const DorinfoCall& call) {
  return Lines({call.board, "SYSOP", "SMITH", call.comPort, call.baud, "0", call.first, call.last, "TOWN",
                call.graphics, "50", call.minutes});
}

// DOOR32.SYS for a caller on the harness's socket unless another line type or handle is given.
inline std::string Door32(const std::string& board, const std::string& user, const std::string& minutes = "60",
                          const std::string& commType = "2",
                          const std::string& handle = std::to_string(kCallerDescriptor)) {
  return Lines({commType, handle, "38400", board, "7", user, user, "50", minutes, "1", "1"});
}

// BRELK.DAT holding these records in this order.
inline void WriteList(const TempDir& dir, const std::vector<BbsEntry>& entries) {
  std::string bytes;
  for (const BbsEntry& e : entries) bytes += Bytes(EncodeEntry(e));
  dir.Write("BRELK.DAT", bytes);
}

// An entry someone else added, told apart from others by id, name, phone, date and speed.
inline BbsEntry OthersEntry(std::int16_t id, const char* name, const char* phone, std::int32_t updated,
                            std::int32_t baud) {
  BbsEntry e;
  ClearEntry(e, "Someone Else");
  e.entryId = id;
  e.bbsName = name;
  e.location = "Elsewhere";
  e.sysop = "Other Sysop";
  e.software = "PCBoard";
  e.node1Phone = phone;
  e.updated = updated;
  e.maxBaud = baud;
  return e;
}

// An ANSI caller on node 1 with the given minutes; DORINFO1.DEF for a caller on standard input
// and output, DOOR32.SYS for one on a socket.
inline void WriteCall(const TempDir& dir, const std::string& minutes, bool door32 = false) {
  ProgramSettings settings = BoardSettings("Test Board", door32 ? "DOOR32.SYS" : "DORINFO#.DEF");
  settings.bootUserMessage = "Booted";
  settings.hangUpMessage = "Hung up";
  settings.sysopAlias = "Sam Sysop";
  NodeSettings node;
  node.comPort = 1;
  WriteSettingsFiles(dir, settings, node);
  if (door32)
    dir.Write("DOOR32.SYS", Door32("Test Board", "Mary Ann", minutes));
  else
    dir.Write("DORINFO1.DEF", Dorinfo({.board = "TEST BOARD", .minutes = minutes}));
}

// The main menu's pointer drawn on the first item (row 9, column 24, red on blue): the menu's last
// bytes before each wait for a key. Its glyph is CP437 16 (U+25BA on a UTF-8 caller's terminal)
// until Ctrl-C turns it into 175, a double angle quote (U+00BB).
inline constexpr std::string_view kPointer = "\x10", kPointerUtf8 = "\u25ba";
inline constexpr std::string_view kTurnedPointer = "\xaf", kTurnedPointerUtf8 = "\u00bb";
inline std::string PointerOnFirstItem(std::string_view glyph = kPointer) {
  return "\x1b[44m\x1b[1m\x1b[9;24H\x1b[31m" + std::string(glyph);
}

// The end of the main menu's whole draw: rows 21 to 23 cleared, then the pointer. A line of the
// menu's text reaches the caller before the menu's shadow and pointer do; these bytes come last.
inline std::string MainMenuDrawn(std::string_view glyph = kPointer) {
  return "\x1b[23;1H\x1b[K" + PointerOnFirstItem(glyph);
}

}  // namespace brelk::e2e
