// fork and exec of the user's shell. While it runs the door ignores the terminal's interrupt
// and quit keys (they are meant for the shell, as system() does), and afterwards takes the
// terminal's foreground back in case a job-control shell left it elsewhere.
#include "platform/linux/linux_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace brelk {

int LinuxShell::RunShell() {
  if (consoleFd_ < 0 || !isatty(consoleFd_)) return -1;
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell != '/') shell = "/bin/sh";

  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  std::fflush(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGWINCH}) sigaction(sig, &dfl, nullptr);
    execl(shell, shell, static_cast<char*>(nullptr));
    execl("/bin/sh", "/bin/sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  if (child > 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }

  struct sigaction ttou {}, oldTtou {};
  ttou.sa_handler = SIG_IGN;
  sigemptyset(&ttou.sa_mask);
  sigaction(SIGTTOU, &ttou, &oldTtou);
  tcsetpgrp(consoleFd_, getpgrp());
  sigaction(SIGTTOU, &oldTtou, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (child < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace brelk
