// The call proper: its start (output and supervision settings, communications, the ANSI question,
// the RIP probe), the main menu loop, and the normal call exit.
#pragma once

#include <array>
#include <functional>

#include "screens/screen_context.h"

namespace brelk {

struct Door;

// What each main-menu choice runs, indexed by the choice code (1 add, 2 edit, 3 kill, 5 search,
// 6 view, 7 condensed listing; 9 quits and never runs). An empty function, or a code with no
// entry, comes straight back to the menu. Each screen gets the screen context, not the door.
struct MainMenuActions {
  std::array<std::function<void(ScreenContext&)>, 10> byCode;
};
// The program's own functions for the choices.
MainMenuActions DefaultMainMenuActions();

// Runs once after the caller record is filled.
void StartCall(Door& door);
// Repeats until the caller chooses to quit; returns then.
void MainMenuLoop(Door& door);
void MainMenuLoop(Door& door, const MainMenuActions& actions);
// "Normal Exit": list files, good-bye, and ExitToBbs. Does not return.
[[noreturn]] void CallExit(Door& door);

}  // namespace brelk
