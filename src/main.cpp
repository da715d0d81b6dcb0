// brelk: builds the Linux platform for this run and hands the command tail to start-up.
#include <string>

#include "platform/linux/linux_platform.h"
#include "startup/door.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  brelk::LinuxPlatform linux(tail);
  return brelk::RunDoor(tail, linux.platform());
}
