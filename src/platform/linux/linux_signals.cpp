// Signal handlers and the flags they set.
#include "platform/linux/linux_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/linux/saved_line.h"

namespace brelk {
namespace {

volatile sig_atomic_t terminateFlag = 0;
volatile sig_atomic_t hangupFlag = 0;
volatile sig_atomic_t resizedFlag = 0;

constexpr std::array<int, 5> kNoted = {SIGTERM, SIGINT, SIGHUP, SIGWINCH, SIGPIPE};
// Signals whose default action ends the program: the lines are put back first. SIGSEGV and
// the like then run the handler that was there before (a sanitizer's, or the default).
constexpr std::array<int, 12> kFatal = {SIGQUIT, SIGILL,  SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV,
                                        SIGTRAP, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
// A file that must not outlive the process (the attached console's socket); empty for none.
// Written only while no signal can need it, read only by the handler.
char fatalRemovePath[4096];

struct sigaction previousNoted[kNoted.size()];
struct sigaction previousFatal[kFatal.size()];

void OnNoted(int sig) {
  if (sig == SIGTERM || sig == SIGINT) terminateFlag = 1;
  if (sig == SIGHUP) hangupFlag = 1;
  if (sig == SIGWINCH) resizedFlag = 1;
}

void OnFatal(int sig, siginfo_t* info, void*) {
  RestoreAllSavedLines();
  if (fatalRemovePath[0] != '\0') unlink(fatalRemovePath);
  for (std::size_t i = 0; i < kFatal.size(); ++i)
    if (kFatal[i] == sig) sigaction(sig, &previousFatal[i], nullptr);
  // A fault raised by the processor repeats when the handler returns, now reaching the previous
  // action with its own context (a sanitizer's report, a core dump). A sent signal is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

}  // namespace

LinuxSignals::LinuxSignals() {
  terminateFlag = 0;
  hangupFlag = 0;
  resizedFlag = 0;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < kNoted.size(); ++i) {
    sa.sa_handler = kNoted[i] == SIGPIPE ? SIG_IGN : OnNoted;
    sa.sa_flags = 0;  // no SA_RESTART: a poll() or read() returns to look at the flags
    sigaction(kNoted[i], &sa, &previousNoted[i]);
    // An interrupt ignored by whoever started the door (a background job) stays ignored.
    if (kNoted[i] == SIGINT && previousNoted[i].sa_handler == SIG_IGN) sigaction(SIGINT, &previousNoted[i], nullptr);
  }
  struct sigaction fatal {};
  sigemptyset(&fatal.sa_mask);
  fatal.sa_sigaction = OnFatal;
  fatal.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (std::size_t i = 0; i < kFatal.size(); ++i) {
    sigaction(kFatal[i], &fatal, &previousFatal[i]);
    if (previousFatal[i].sa_handler == SIG_IGN) sigaction(kFatal[i], &previousFatal[i], nullptr);
  }
}

LinuxSignals::~LinuxSignals() {
  for (std::size_t i = 0; i < kNoted.size(); ++i) sigaction(kNoted[i], &previousNoted[i], nullptr);
  for (std::size_t i = 0; i < kFatal.size(); ++i) sigaction(kFatal[i], &previousFatal[i], nullptr);
}

bool LinuxSignals::TerminateRequested() { return terminateFlag != 0; }

bool LinuxSignals::HangupSignalled() { return hangupFlag != 0; }

void RemoveOnFatalSignal(const std::string& absolutePath) {
  fatalRemovePath[0] = '\0';
  if (absolutePath.size() >= sizeof fatalRemovePath) return;
  std::memcpy(fatalRemovePath, absolutePath.c_str(), absolutePath.size() + 1);
}

bool TakeWindowResized() {
  if (!resizedFlag) return false;
  resizedFlag = 0;
  return true;
}

}  // namespace brelk
