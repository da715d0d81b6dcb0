// Kills a child process at a chosen file-changing step: the child runs some file work on real
// files and announces each step (LinuxFileSystem::beforeStep: its name and path) on one pipe, then
// waits for the parent's go-ahead on another, so the parent can SIGKILL it before a step or just
// after one starts. The step is chosen by its number, or by its name, its path and its count.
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
  pid_t pid = 0;          // the child's, gone (reaped) on return
};

// One step the child announced: its number from 0, its name and the path it acts on.
struct ChildStep {
  int number;
  std::string name;
  std::string path;
};
using KillPoint = std::function<bool(const ChildStep&)>;

// The count-th step (from 0) named name whose path contains pathPart.
inline KillPoint NthStep(std::string name, std::string pathPart, int count = 0) {
  return [=, seen = 0](const ChildStep& step) mutable {
    return step.name == name && step.path.find(pathPart) != std::string::npos && seen++ == count;
  };
}

// work runs in the child on the files of dir; a throw ends the child with status 2. A child that
// runs to its end must exit 0.
inline KilledChild RunChildAndKillWhen(const std::string& dir, KillPoint killHere, KillMode mode,
                                       const std::function<void(LinuxFileSystem&)>& work) {
  int progress[2], go[2];
  if (::pipe(progress) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(progress[0]);
    ::close(go[1]);
    LinuxFileSystem files(dir);
    files.beforeStep = [&](const char* name, const std::string& path) {
      // "name NUL path NUL": neither holds a zero byte.
      std::string announce = std::string(name) + '\0' + path + '\0';
      char ahead;
      if (::write(progress[1], announce.data(), announce.size()) != static_cast<ssize_t>(announce.size()) ||
          ::read(go[0], &ahead, 1) != 1)
        ::_exit(3);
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
  outcome.pid = pid;
  const char ahead = 'g';
  // Reads up to the next zero byte; false at the end of the pipe. The child writes nothing more
  // before its go-ahead, so reading ahead in blocks takes only what it announced.
  std::string pending;
  const auto readField = [&](std::string& field) {
    for (;;) {
      if (const auto end = pending.find('\0'); end != std::string::npos) {
        field = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
      }
      char block[512];
      const ssize_t n = ::read(progress[0], block, sizeof block);
      if (n <= 0) return false;
      pending.append(block, static_cast<std::size_t>(n));
    }
  };
  ChildStep step{0, {}, {}};
  while (readField(step.name) && readField(step.path)) {
    step.number = outcome.steps++;
    if (killHere(step)) {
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

// The pid of a process that has ended and been reaped: gone, as a killed door's is once its BBS
// has waited for it. Pids are handed out in turn, so it is not reused within a test.
inline pid_t GonePid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A live process of this machine other than the test itself: a child that waits on a pipe and
// ends when this object closes it.
class SleepingChild {
 public:
  SleepingChild() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[1]);
      char c;
      while (::read(fds[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(fds[0]);
    wake_ = fds[1];
  }
  ~SleepingChild() {
    ::close(wake_);
    ::waitpid(pid_, nullptr, 0);
  }
  SleepingChild(const SleepingChild&) = delete;
  SleepingChild& operator=(const SleepingChild&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int wake_ = -1;
};

inline KilledChild RunChildAndKillAt(const std::string& dir, int killAt, KillMode mode,
                                     const std::function<void(LinuxFileSystem&)>& work) {
  return RunChildAndKillWhen(dir, [killAt](const ChildStep& step) { return step.number == killAt; }, mode, work);
}

}  // namespace brelk::testing
