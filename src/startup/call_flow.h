// The call proper: its start (output and supervision settings, communications, the ANSI question,
// the RIP probe), the main menu loop, and the normal call exit.
#pragma once

namespace brelk {

struct Door;

// Runs once after the caller record is filled.
void StartCall(Door& door);
// Repeats until the caller chooses to quit; returns then.
void MainMenuLoop(Door& door);
// "Normal Exit": list files, good-bye, and ExitToBbs. Does not return.
[[noreturn]] void CallExit(Door& door);

}  // namespace brelk
