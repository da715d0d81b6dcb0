// The call proper: its start (ANSI table, supervision, communications, the ANSI question, the
// RIP probe and reset), the main menu loop for menu and RIP callers, and the normal call exit.
// The main menu's choices run through one table of actions; the screens plug in there.
#include "startup/call_flow.h"

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "browse/condensed_listing.h"
#include "browse/dialing_directory_file.h"
#include "core/error_line.h"
#include "core/program_title.h"
#include "core/text.h"
#include "browse/entry_viewer.h"
#include "browse/list_file_writer.h"
#include "browse/text_search.h"
#include "screens/entry_editing.h"
#include "screens/menu_engine.h"
#include "startup/door.h"
#include "terminal/display_helpers.h"
#include "terminal/redraw_input.h"
#include "terminal/rip_graphics.h"

namespace brelk {
namespace {

// The main menu: nine items, 4 and 8 separators.
constexpr std::array<std::string_view, 9> kMainMenuItems{
    "&Add a BBS to the Database",
    "&Edit BBS in the Database",
    "&Kill a BBS from the Database",
    "",
    "&Search for a BBS",
    "&View BBS Entries",
    "&Browse Condensed Listing",
    "",
    "&Quit back to the BBS",
};
constexpr Pos kMainMenuAt{22, 5};
constexpr int kQuitChoice = 9;

// The keys of the RIP main menu scene and the choice each one makes.
struct RipMenuKey {
  char key;
  int code;
};
constexpr std::array<RipMenuKey, 7> kRipMenuKeys{
    {{'A', 1}, {'E', 2}, {'K', 3}, {'S', 5}, {'V', 6}, {'B', 7}, {'Q', kQuitChoice}}};

// Light green on black, then the text and a line end, on the local screen only.
void LocalLine(Terminal& terminal, std::string_view text) {
  std::string out = "\x1b[0m\x1b[1m\x1b[32m";
  out += text;
  out += "\r\n";
  terminal.LocalWrite(out);
}

// The RIP caller's menu: the MAIN scene, then one key. Returns false when the key names no item.
bool RipMenuChoice(Door& door, int& choice) {
  Terminal& terminal = door.terminal;
  ResetRipScreen(terminal);
  LocalLine(terminal, "");
  LocalLine(terminal, "Sending RIP Main Menu...");
  SendRipScene(door.keys, "MAIN", door.supervisor);
  LocalLine(terminal, "Waiting for Menu Choice");
  const int k = door.keys.GetKey(KeyCase::kUpper);
  for (const RipMenuKey& entry : kRipMenuKeys) {
    if (k == entry.key) {
      choice = entry.code;
      return true;
    }
  }
  return false;
}

}  // namespace

// The screens of the choices are connected here as they are built: 1 ClearEntry then
// AddOrEditEntry with record number 0, 2 EditFoundEntry, 3 KillEntry, 5 the text search,
// 6 the entry viewer, 7 the condensed listing. Each choice's flow holds its own working entry.
MainMenuActions DefaultMainMenuActions() {
  MainMenuActions actions;
  actions.byCode[1] = [](ScreenContext& ctx) { EntryEditing(ctx).AddNewEntry(); };
  actions.byCode[2] = [](ScreenContext& ctx) { EntryEditing(ctx).EditFoundEntry(); };
  actions.byCode[3] = [](ScreenContext& ctx) { EntryEditing(ctx).KillEntry(); };
  actions.byCode[5] = TextSearch;
  actions.byCode[6] = ViewEntries;
  actions.byCode[7] = CondensedListing;
  return actions;
}

void StartCall(Door& door) {
  CallState& state = door.state;
  CallerRecord& caller = state.caller;

  door.terminal.SetGraphics(caller.graphics);
  caller.userName = NameCase(caller.userName);
  // Supervision runs under every terminal routine from here; its clock starts in CommStartup,
  // before the first write.
  door.supervisor.SetSysopMessages(door.settings.bootUserMessage, door.settings.hangUpMessage);
  door.supervisor.SetSysopNames(door.settings.sysopAlias, door.settings.sysopRealName);
  door.terminal.SetHooks(&door.supervisor);

  state.procedureLabel = "Initialize";
  CommSettings settings = CommSettingsFor(caller);
  settings.irq = door.node.irq;
  settings.linkMode = door.node.useFossil != 0 ? LinkMode::kFossil : LinkMode::kDirect;
  // Before the first byte reaches the caller; detection may switch to UTF-8 later.
  door.terminal.SetCharset(state.charset.charset);
  door.comm.CommStartup(settings);  // from here on state.commStarted is true

  if (!caller.WantsAnsi()) {
    Terminal& t = door.terminal;
    auto ask = [&t] {
      t.TerminalWriteLine("");
      t.TerminalWriteLine("This door *REQUIRES* ANSI graphics compatability!");
      t.TerminalWriteLine("The information passed from the BBS indicates you");
      t.TerminalWriteLine("do not have ANSI, are you sure you want to continue?");
      t.TerminalWriteLine("");
      t.TerminalWriteLine("(Y)es  or  (N)o");
    };
    // A redraw (a sysop chat over the question, or Ctrl-R) asks again on a screen cleared as
    // communications start-up left it: it is no answer, and must not send the caller away.
    const int answer = GetKeyAtPromptRedrawing(door.keys, KeyCase::kUpper, ask, [&t] { t.TerminalClear(); });
    if (answer != 'Y') door.comm.ExitToBbs();
  }

  // The UTF-8 probe reads ANSI cursor reports, so it is made for ANSI callers only; a caller the
  // drop file declares RIP is never probed and stays CP437, as RIP terminals are.
  const bool probeCharset = state.charset.detect && door.terminal.Emulation() == Emulation::kAnsi;
  if (door.comm.PortNumber() > 0 && !caller.rip) DetectRip(door.keys, caller, door.supervisor, probeCharset);
  if (caller.rip) ResetRipScreen(door.terminal);
}

void MainMenuLoop(Door& door) { MainMenuLoop(door, DefaultMainMenuActions()); }

void MainMenuLoop(Door& door, const MainMenuActions& actions) {
  int choice = 0;  // kept between passes: the menu starts on the item last chosen
  for (;;) {
    door.state.procedureLabel = "Main";
    const auto clear = [&door] { door.supervisor.ClearScreenWithHeader(true); };
    clear();

    // A screen a choice opens over the menu (the sort options) brings the menu back under it
    // when it is redrawn; a RIP caller's scene is redrawn by the loop itself.
    std::function<void()> menuUnder;
    if (door.state.caller.rip) {
      if (!RipMenuChoice(door, choice)) continue;
    } else {
      const MenuDescription menu{.at = kMainMenuAt,
                                 .title = "Main Menu",
                                 .items = kMainMenuItems,
                                 .style = MenuStyle::kClearAround,
                                 .startItem = choice,
                                 .drawUnder = clear};
      MenuPointer left;
      choice = DoMenu(door.context, menu, left);
      menuUnder = [&door, menu, left, clear] {
        clear();
        DrawMenu(door.context, menu, left);
      };
    }

    const int code = choice;
    if (code == kQuitChoice) return;
    if (code >= 1 && code < static_cast<std::int32_t>(actions.byCode.size())) {
      if (const auto& action = actions.byCode[static_cast<std::size_t>(code)]) {
        door.context.drawScreenUnder = std::move(menuUnder);
        // Cleared on every way back; an end of the call leaves nothing to draw anyway.
        struct Forget {
          ScreenContext& ctx;
          ~Forget() { ctx.drawScreenUnder = nullptr; }
        } forget{door.context};
        action(door.context);
      }
    }
  }
}

void CallExit(Door& door) {
  door.state.procedureLabel = "Normal Exit";
  if (door.state.caller.rip) SendRipScene(door.keys, "PRE", door.supervisor);

  // A list that cannot be written is left out and the good-bye follows all the same; the sysop
  // finds why on standard error (the BBS's log, or the terminal once the door lets go of it).
  for (const std::string& failure : WriteListFilesAtCallExit(door.context)) WriteErrorLine(door.errors, failure);
  if (const std::optional<std::string> failure = WriteDialingDirectoryAtCallExit(door.context))
    WriteErrorLine(door.errors, *failure);

  door.supervisor.ClearScreenWithHeader(false);
  Terminal& t = door.terminal;
  std::string goodBye = "Good Bye `" + ShownText(door.state.caller.userName) + "`.  Thanx for using |";
  goodBye += kProgramTitle;
  goodBye += "|.";
  ColourPrintAt(t, goodBye, Pos{0, 12}, PcColour::kBrightWhite, PcColour::kBlack);
  ColourPrintAt(t, "Now returning you to ^" + FieldText(door.settings.boardName) + "^.", Pos{0, 14}, PcColour::kBrightWhite, PcColour::kBlack);
  t.TerminalWriteLine("");

  // Bright white on red (attribute 79), for the sysop alone.
  t.LocalPutText(Pos{1, 25}, CenterText("Returning to BBS...", 80), 0x4F);
  t.LocalWrite("\x1b[0m\x1b[1;1H");
  door.comm.ExitToBbs();
}

}  // namespace brelk
