// What a screen of a call needs, and nothing more: the terminal and key reader it draws and reads
// with, the header clearer, the BBS list, the program settings and the call state. Start-up owns
// the objects behind it (Door) and hands each screen this context instead of the whole door, so a
// screen's test builds only what is listed here.
#pragma once

#include <functional>

#include "core/call_state.h"
#include "core/settings_records.h"
#include "database/data_file.h"
#include "terminal/key_reader.h"
#include "terminal/screen_clearer.h"
#include "terminal/terminal.h"

namespace brelk {

struct ScreenContext {
  Terminal& terminal;
  KeyReader& keys;
  ScreenClearer& clearer;  // ClearScreenWithHeader
  BbsDataFile& data;
  const ProgramSettings& settings;
  CallState& state;
  // The screen the running one was opened over without clearing it, drawn again whole: the main
  // menu under the sort options. The main menu sets it while a choice runs; empty otherwise.
  std::function<void()> drawScreenUnder = {};
};

}  // namespace brelk
