// RIP graphics: the probe that decides whether the caller's terminal speaks RIPscrip, sending
// the sysop's scene files (QOV<name>.RIP) with their fixed footer, and the RIP screen reset.
// RIP text goes to the caller only; the local screen never shows it.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "core/call_state.h"
#include "terminal/key_reader.h"
#include "terminal/screen_clearer.h"
#include "terminal/terminal.h"

namespace brelk {

// The four footer lines sent after every scene, and the two lines of the screen reset.
inline constexpr std::string_view kRipSceneFooter =
    "\r\n"
    "!|Y02000400|c0A\r\n"
    "!|@0080Vantrell v1.30\r\n"
    "!|#|#|#\r\n";
inline constexpr std::string_view kRipScreenReset =
    "\r\n"
    "!|*|1K|#|#|#\r\n";

// How long the probe collects the terminal's answer, in clock ticks (2 seconds).
inline constexpr std::int32_t kRipProbeTicks = TicksForSeconds(2);
// Reads thrown away after the probe, to swallow the rest of the terminal's answer.
inline constexpr int kRipDiscardReads = 50;

// "QOV" + name + ".RIP", in the current directory.
std::string RipSceneFileName(std::string_view sceneName);

// The UTF-8 probe, made during the RIP probe's wait: a cursor report, one three-byte character
// (U+2302, the CP437 glyph of 127), a second report, then the character erased.
inline constexpr std::string_view kCursorReportQuery = "\x1b[6n";
inline constexpr std::string_view kUtf8ProbeCharacter = "\xe2\x8c\x82";

// Sends the RIP query, shows "Detecting RIP....." and collects what the terminal sends for up
// to 2 seconds (across midnight); an answer holding "RIP" sets caller.rip. Then a 1-second
// pause and the discarded reads. With probeCharset (an ANSI caller) the same wait also runs the
// UTF-8 probe, and a terminal whose cursor moved one column over the character, and that does
// not speak RIP, gets the UTF-8 character set for the rest of the call.
void DetectRip(KeyReader& keys, CallerRecord& caller, ScreenClearer& clearer, bool probeCharset = false);

// Sends the scene file line by line (each as CR LF, whatever the file used) and the footer to
// the caller. A missing file is reported on both screens, naming it, with the pause prompt;
// the caller's RIP screen then stays as it is.
void SendRipScene(KeyReader& keys, std::string_view sceneName, ScreenClearer& clearer);

void ResetRipScreen(Terminal& terminal);

}  // namespace brelk
