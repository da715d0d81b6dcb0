// The sysop's shell: $SHELL (else /bin/sh) started with no command on the console, the door
// waiting until it ends. The caller presents and resumes the console around it.
#pragma once

#include "platform/command_interpreter.h"

namespace brelk {

class LinuxShell : public CommandInterpreter {
 public:
  // consoleFd: the console's terminal, or -1 when there is none; then no shell is started,
  // since the only terminal would be the caller's.
  explicit LinuxShell(int consoleFd) : consoleFd_(consoleFd) {}
  // The shell's exit status; -1 when none could be started.
  int RunShell() override;

 private:
  int consoleFd_;
};

}  // namespace brelk
