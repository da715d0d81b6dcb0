// Door directories for the end-to-end tests: the settings files and a drop file for an ANSI
// caller on node 1, as a BBS would leave them.
#pragma once

#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "support/e2e_harness.h"

namespace brelk::e2e {

inline std::string Bytes(const auto& array) { return std::string(array.begin(), array.end()); }

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The caller has the given minutes; DORINFO1.DEF for a caller on standard input and output,
// DOOR32.SYS for one on a socket.
inline void WriteCall(const TempDir& dir, const std::string& minutes, bool door32 = false) {
  ProgramSettings settings;
  settings.boardName = "Test Board";
  settings.nodeCount = 1;
  settings.dropFileName = door32 ? "DOOR32.SYS" : "DORINFO#.DEF";
  settings.bootUserMessage = "Booted";
  settings.hangUpMessage = "Hung up";
  settings.sysopAlias = "Sam Sysop";
  dir.Write("QOVCFG.DAT", Bytes(EncodeProgramSettings(settings)));
  NodeSettings node;
  node.comPort = 1;
  dir.Write("QOVNODE.DAT", Bytes(EncodeNodeSettings(node)));
  if (door32) {
    dir.Write("DOOR32.SYS", Lines({"2", std::to_string(kCallerDescriptor), "38400", "Test Board", "7", "Mary Ann",
                                   "Mary Ann", "50", minutes, "1", "1"}));
  } else {
    dir.Write("DORINFO1.DEF", Lines({"TEST BOARD", "SYSOP", "SMITH", "COM1", "19200 BAUD,N,8,1", "0", "MARY", "ANN",
                                     "TOWN", "1", "50", minutes}));
  }
}

}  // namespace brelk::e2e
