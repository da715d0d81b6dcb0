// The start-up failure screens (empty command tail, a settings file missing or damaged, a node
// not set up, no drop file), shown on the local screen before communications start, each also
// one line on standard error (for the BBS's log, or the sysop's terminal once the console lets
// go of it) and, where that line reaches nobody, an entry in BRELK.Err (the usage text aside).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/error_line.h"
#include "terminal/terminal.h"

namespace brelk {

// Each screen ends the program; the caller returns this exit code.
inline constexpr int kStartupFailureExitCode = 1;

class StartupMessages {
 public:
  // noConsole: nobody sees the local screen (no terminal, or the caller is on standard I/O).
  // lines: whether errors reaches anybody. userName: the caller record's, as it stands when a
  // failure is entered in BRELK.Err (empty before the drop file is read).
  StartupMessages(Terminal& terminal, std::ostream& errors, bool noConsole, ErrorLines lines,
                  const std::string& userName)
      : terminal_(terminal), errors_(errors), noConsole_(noConsole), lines_(lines), userName_(userName) {}

  void InvalidUsage();
  // "QOVCFG.DAT" or "QOVNODE.DAT".
  void SettingsFileMissing(std::string_view fileName);
  // A settings file shorter than one record of recordSize bytes.
  void SettingsFileDamaged(std::string_view fileName, std::int64_t length, std::size_t recordSize);
  void NodeNotDefined(int node);
  void DropFileNotFound(std::string_view path);
  // The local test offer needs someone at the console to answer it.
  void NoConsoleForLocalTest();
  // A local call (com port 0) needs the console to show it and to read its keys.
  void NoConsoleForLocalCall();

 private:
  void Clear();
  void Beeps(int n);
  void Lines(PcColour fg, std::initializer_list<std::string_view> lines);
  // A line holding a text read from a file, put straight into the cells (cut into rows of 80).
  void FileTextLine(PcColour fg, std::string_view line);
  // The failure's line on standard error, and its BRELK.Err entry when that line is silenced.
  void Report(int errorNumber, std::string_view procedureLabel, std::string_view line);
  void PauseSeconds(int seconds);

  Terminal& terminal_;
  std::ostream& errors_;
  bool noConsole_;
  ErrorLines lines_;
  const std::string& userName_;
};

}  // namespace brelk
