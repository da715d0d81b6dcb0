// The platform services of one run, built once by main (Linux) or by a test (fakes) and handed
// down to the code that needs them.
#pragma once

#include "platform/call_signals.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/file_system.h"
#include "platform/input_sources.h"
#include "platform/keyboard_list.h"
#include "platform/multitasker.h"
#include "platform/presenter_list.h"

namespace brelk {

struct Platform {
  LocalScreen& screen;
  PresenterList& presenters;  // every console showing the local screen
  KeyboardList& keyboards;    // every sysop keyboard, each key with its source
  Clock& clock;
  CallerLink& link;
  Multitasker& multitasker;
  CommandInterpreter& shell;
  FileSystem& files;
  CallSignals& signals;
  InputSources& inputs;  // what the idle wait blocks on: the link, the keyboards, any listener
};

}  // namespace brelk
