// The objects of one run, created once and passed down: the module-wide state (caller record,
// settings, procedure label) and the subsystems that act on it. Tests build one on fakes.
#pragma once

#include <iostream>
#include <ostream>
#include <string>

#include "core/error_line.h"
#include "core/settings_records.h"
#include "database/data_file.h"
#include "platform/platform.h"
#include "screens/screen_context.h"
#include "startup/error_trap.h"
#include "supervision/supervisor.h"
#include "core/call_state.h"
#include "terminal/comm.h"
#include "terminal/key_reader.h"
#include "terminal/terminal.h"

namespace brelk {

struct Door {
  // errorStream: standard error, for the one line each failure leaves there.
  explicit Door(Platform& p, std::ostream& errorStream = std::cerr)
      : platform(p),
        errors(errorStream),
        terminal(p),
        keys(terminal, state.caller),
        comm(terminal, state),
        supervisor(terminal, keys, comm, state),
        trap(terminal, state, comm, p.files, errorStream),
        bbs(p.files, state, trap),
        context{terminal, keys, supervisor, bbs, settings, state} {}

  Platform& platform;
  // Standard error, for the one line each failure leaves there.
  std::ostream& errors;
  CallState state;
  ProgramSettings settings;
  NodeSettings node;
  int nodeNumber = 0;
  char optionLetter = 0;  // 0 when none
  std::string dropFilePath;
  int environmentCode = 0;
  std::string environmentName;

  Terminal terminal;
  KeyReader keys;
  Comm comm;
  Supervisor supervisor;
  ErrorTrap trap;
  // BRELK.DAT, shared by the database and browsing screens for the call.
  BbsDataFile bbs;
  // What the main menu's screens are handed.
  ScreenContext context;
};

// Runs the door for one command tail (the text after the program name) and returns the exit code.
int RunDoor(const std::string& commandTail, Platform& platform);
// The same, with the one line of each failure written to errors (standard error in main). When
// lines is kSilenced nobody reads errors, and the start-up failures that are otherwise only a
// line there and a local screen are entered in BRELK.Err as well.
int RunDoor(const std::string& commandTail, Platform& platform, std::ostream& errors,
            ErrorLines lines = ErrorLines::kWritten);

}  // namespace brelk
