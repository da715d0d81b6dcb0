// The operating system's command interpreter, started with no command for the sysop's shell.
#pragma once

namespace brelk {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs an interactive shell on the local console and returns its exit status.
  virtual int RunShell() = 0;
};

}  // namespace brelk
