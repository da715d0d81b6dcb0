// The configuration menu. The records edited live here for the whole run, so leaving an editor
// without saving keeps the values until the next visit reloads them from QOVCFG.DAT.
#include "config/configuration_menu.h"

#include <string>

#include "config/config_console.h"
#include "config/node_settings_editor.h"
#include "config/program_settings_editor.h"
#include "core/program_title.h"
#include "core/settings_records.h"

namespace brelk {

namespace {
constexpr char kDoubleLine = static_cast<char>(205);  // CP437 double horizontal line

void DrawMenu(ConfigConsole& console) {
  console.ClearRows(3, 25);
  console.PrintAt("--- Configuration Menu ---", Pos{1, 5}, PcColour::kYellow, PcColour::kBlack);
  const char* items[] = {"(E)dit BBS and Program Config", "(C)onfigure Nodes", "(Q)uit"};
  int row = 7;
  for (const char* item : items) {
    console.PrintAt(item, Pos{1, row}, PcColour::kBrightWhite, PcColour::kBlack);
    console.PrintAt(std::string(1, item[1]), Pos{2, row}, PcColour::kLightRed, PcColour::kBlack);
    ++row;
  }
}
}  // namespace

int RunConfigurationMode(Platform& platform, std::ostream& errors) {
  if (!platform.presenters.HasConsole()) {
    errors << "brelk /C needs a terminal: run it on the console of the door directory.\n";
    return 1;
  }
  ConfigConsole console(platform);
  ProgramSettings settings;
  NodeSettings node;

  platform.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
  console.ShowCursor(false);
  console.PrintAt(kTitleLine, Pos{1, 1}, PcColour::kLightGreen, PcColour::kBlack);
  console.PrintAt(std::string(79, kDoubleLine), Pos{1, 2}, PcColour::kDarkGrey, PcColour::kBlack);
  try {
    for (;;) {
      DrawMenu(console);
      const char key = console.KeyChooser("ECQ");
      if (key == 'Q') break;
      if (key == 'E') RunProgramSettingsEditor(console, platform.files, settings);
      if (key == 'C') RunNodeSettingsEditor(console, platform.files, settings, node);
    }
  } catch (const ConfigurationAbandoned&) {
    // A working copy left behind is deleted when the node editor next opens.
    errors << "brelk /C ended by a signal; unsaved settings were not written.\n";
    return 1;
  }
  platform.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
  platform.screen.SetCursor(1, 1);
  console.ShowCursor(true);
  platform.presenters.Present(platform.screen, true);
  return 0;
}

}  // namespace brelk
