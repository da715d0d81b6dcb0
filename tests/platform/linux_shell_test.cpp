// The sysop's shell: never without a console of the door's own, $SHELL's status handed back, and
// the door's interrupt handling as it was afterwards.
#include "platform/linux/linux_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brelk {
namespace {

TEST(LinuxShell, WithoutAConsoleNoShellStarts) {
  EXPECT_EQ(LinuxShell(-1).RunShell(), -1);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(LinuxShell(p[1]).RunShell(), -1);  // not a terminal: it could be the caller's line
  close(p[0]);
  close(p[1]);
}

TEST(LinuxShell, RunsShellAndHandsBackItsStatus) {
  char dir[] = "/tmp/brelk-shell-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string script = std::string(dir) + "/shell.sh", marker = std::string(dir) + "/ran";
  std::ofstream(script) << "#!/bin/sh\ntouch '" << marker << "'\nexit 3\n";
  chmod(script.c_str(), 0755);
  const int console = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(console);
  unlockpt(console);
  const int slave = open(ptsname(console), O_RDWR | O_NOCTTY);
  const char* oldShell = getenv("SHELL");
  const std::string saved = oldShell ? oldShell : "";
  setenv("SHELL", script.c_str(), 1);
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);

  EXPECT_EQ(LinuxShell(slave).RunShell(), 3);
  EXPECT_TRUE(std::filesystem::exists(marker));
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  if (oldShell) setenv("SHELL", saved.c_str(), 1); else unsetenv("SHELL");
  close(slave);
  close(console);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brelk
