// Kills a child process at a chosen file-changing step: the child runs some file work on real
// files and announces each step (LinuxFileSystem::beforeStep) on one pipe, then waits for the
// parent's go-ahead on another, so the parent can SIGKILL it before a step or just after one starts.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "core/run_time_error.h"
#include "platform/linux/linux_file_system.h"

namespace brelk::testing {

class NeverRetry : public LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

enum class KillMode { kBeforeStep, kDuringStep };

struct KilledChild {
  bool finished = false;  // the child ran to its end before the kill point
  int steps = 0;          // file-changing steps it announced
};

// work runs in the child on the files of dir; a throw ends the child with status 2. A child that
// runs to its end must exit 0.
inline KilledChild RunChildAndKillAt(const std::string& dir, int killAt, KillMode mode,
                                     const std::function<void(LinuxFileSystem&)>& work) {
  int progress[2], go[2];
  if (::pipe(progress) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(progress[0]);
    ::close(go[1]);
    LinuxFileSystem files(dir);
    files.beforeStep = [&](const char*, const std::string&) {
      const char step = 's';
      char ahead;
      if (::write(progress[1], &step, 1) != 1 || ::read(go[0], &ahead, 1) != 1) ::_exit(3);
    };
    try {
      work(files);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(progress[1]);
  ::close(go[0]);
  KilledChild outcome;
  char step;
  const char ahead = 'g';
  while (::read(progress[0], &step, 1) == 1) {
    if (outcome.steps++ == killAt) {
      if (mode == KillMode::kDuringStep) (void)!::write(go[1], &ahead, 1);
      ::kill(pid, SIGKILL);
      break;
    }
    if (::write(go[1], &ahead, 1) != 1) break;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(progress[0]);
  ::close(go[1]);
  outcome.finished = WIFEXITED(status);
  if (outcome.finished) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  return outcome;
}

}  // namespace brelk::testing
