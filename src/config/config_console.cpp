// Configuration mode's local screen routines. Text goes straight into the screen's cells; the
// presenter draws them before every wait, and waiting gives the processor away between polls.
#include "config/config_console.h"

#include <algorithm>

#include "platform/clock.h"
#include "core/tick_wait.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
constexpr int kBackspace = 8, kEnter = 13;

}  // namespace

void ConfigConsole::PrintAt(std::string_view text, Pos at, PcColour fg, PcColour bg) {
  if (at.col == 0) at.col = 40 - static_cast<int>(text.size() / 2);
  platform_.screen.PutText(at.col, at.row, text, Attribute(fg, bg));
  platform_.screen.SetCursor(at.col + static_cast<int>(text.size()), at.row);
}

void ConfigConsole::ClearRows(int top, int bottom) {
  platform_.screen.ClearWindow(1, top, LocalScreen::kCols, bottom, Attribute(PcColour::kLightGrey, PcColour::kBlack));
  platform_.screen.SetCursor(1, top);
}

void ConfigConsole::ShowCursor(bool visible) { platform_.screen.SetCursorVisible(visible); }

LocalKey ConfigConsole::WaitForKey() {
  platform_.presenters.Present(platform_.screen, true);
  for (;;) {
    if (platform_.keyboards.KeyWaiting()) {
      if (auto key = platform_.keyboards.ReadKey()) return *key;
    }
    CheckSignals();
    platform_.multitasker.ReleaseTimeSlice();
  }
}

void ConfigConsole::CheckSignals() {
  if (platform_.signals.TerminateRequested() || platform_.signals.HangupSignalled()) throw ConfigurationAbandoned{};
}

char ConfigConsole::KeyChooser(std::string_view validKeys) {
  for (;;) {
    const LocalKey key = WaitForKey();
    if (key.ascii == 0) {
      if (validKeys.empty()) return 0;
      continue;
    }
    const char c = UpperAscii(static_cast<char>(key.ascii));
    if (validKeys.empty() || validKeys.find(c) != std::string_view::npos) return c;
  }
}

std::string ConfigConsole::FieldEditor(std::string_view stored, Pos at, int maxLen, PcColour fg) {
  const int col = at.col, row = at.row;
  std::string value = CleanField(stored);

  // The blank field runs five cells past the edit length for each ESC in the stored value.
  const auto escapes = static_cast<int>(std::count(value.begin(), value.end(), '\x1b'));
  std::string shown = value;
  const int width = maxLen + 5 * escapes;
  if (static_cast<int>(shown.size()) < width) shown.append(static_cast<std::size_t>(width) - shown.size(), ' ');
  PrintAt(shown, at, PcColour::kBrightWhite, PcColour::kBlue);
  auto place = [&] { platform_.screen.SetCursor(col + static_cast<int>(value.size()), row); };
  place();
  ShowCursor(true);

  for (bool done = false; !done;) {
    const LocalKey key = WaitForKey();
    if (key.ascii == 0) continue;
    const int code = key.ascii;
    const auto length = static_cast<int>(value.size());
    if (code == kBackspace) {
      if (!value.empty()) {
        value.pop_back();
        PrintAt(" ", Pos{col + length - 1, row}, PcColour::kBrightWhite, PcColour::kBlue);
      }
    } else if (code >= 32 && code <= 126) {
      if (length < maxLen) {
        PrintAt(std::string(1, static_cast<char>(code)), Pos{col + length, row}, PcColour::kBrightWhite, PcColour::kBlue);
        value.push_back(static_cast<char>(code));
      } else if (maxLen == 1) {
        value.assign(1, static_cast<char>(code));
        PrintAt(value, Pos{col, row}, PcColour::kBrightWhite, PcColour::kBlue);
        done = true;
      }
    } else if (code == kEnter) {
      done = true;
    }
    place();
  }

  ShowCursor(false);
  if (static_cast<int>(value.size()) < maxLen) value.append(static_cast<std::size_t>(maxLen) - value.size(), ' ');
  PrintAt(value, Pos{col, row}, fg, PcColour::kBlack);
  return value;
}

void ConfigConsole::Wait(int seconds) {
  platform_.presenters.Present(platform_.screen, true);
  WaitTicksUnless(platform_.clock, platform_.multitasker, TicksForSeconds(seconds), [&] {
    if (platform_.keyboards.KeyWaiting()) {
      platform_.keyboards.ReadKey();
      return true;
    }
    CheckSignals();
    return false;
  });
}

}  // namespace brelk
