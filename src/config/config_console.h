// The screen routines configuration mode shares: print-at, the key chooser and the field editor,
// all on the local screen and keyboard (no caller is connected in configuration mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/position.h"
#include "core/run_time_error.h"
#include "platform/platform.h"

namespace brelk {

class ConfigConsole {
 public:
  explicit ConfigConsole(Platform& platform) : platform_(platform) {}

  // Column 0 centres the text: 40 - length / 2.
  void PrintAt(std::string_view text, Pos at, PcColour fg, PcColour bg);
  // Blank rows top..bottom (the editors' window is rows 3 to 25).
  void ClearRows(int top, int bottom);
  void ShowCursor(bool visible);
  // Waits for a local key and upper-cases it; with validKeys not empty, waits until it is one
  // of them. Extended keys are never valid.
  char KeyChooser(std::string_view validKeys);
  // Edits value in place; returns it padded with blanks to maxLen.
  std::string FieldEditor(std::string_view value, Pos at, int maxLen, PcColour fg);
  // Waits the given seconds; a local key ends the wait early.
  void Wait(int seconds);
  // Throws ConfigurationAbandoned once a signal says the console is gone.
  void CheckSignals();

  LocalScreen& Screen() { return platform_.screen; }

 private:
  LocalKey WaitForKey();

  Platform& platform_;
};

}  // namespace brelk
