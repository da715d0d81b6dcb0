// The platform services of one run, built once by main (Linux) or by a test (fakes) and handed
// down to the code that needs them.
#pragma once

#include "platform/call_signals.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/file_system.h"
#include "platform/local_keyboard.h"
#include "platform/screen_presenter.h"
#include "platform/multitasker.h"

namespace brelk {

struct Platform {
  LocalScreen& screen;
  ScreenPresenter& presenter;
  LocalKeyboard& keyboard;
  Clock& clock;
  CallerLink& link;
  Multitasker& multitasker;
  CommandInterpreter& shell;
  FileSystem& files;
  CallSignals& signals;
};

}  // namespace brelk
