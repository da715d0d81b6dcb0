// RIP detection and scenes. The probe is ESC "[!", to which a RIPscrip terminal answers with a
// version string containing "RIP"; scene files are sent verbatim, never interpreted.
#include "terminal/rip_graphics.h"

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "terminal/display_helpers.h"

namespace brelk {
namespace {

// Ctrl-Z ends a DOS text file: a scene saved by a DOS editor may carry one after its last line,
// and nothing behind it is part of the scene.
constexpr char kDosEndOfFile = '\x1a';

}  // namespace

std::string RipSceneFileName(std::string_view sceneName) {
  std::string name = "QOV";
  name += sceneName;
  name += ".RIP";
  return name;
}

void DetectRip(KeyReader& keys, CallerRecord& caller, ScreenClearer& clearer, bool probeCharset) {
  Terminal& terminal = keys.terminal();
  Platform& platform = terminal.platform();
  terminal.TerminalWriteLine("");
  terminal.TerminalWriteLine("\x1b[!");
  clearer.ClearScreenWithHeader(false);
  ColourPrintAt(terminal, "Detecting RIP.....", Pos{1, 1}, PcColour::kLightRed, PcColour::kBlack);
  if (probeCharset) {
    // Caller only, after the text, where the local cursor says the caller's stands; the erase
    // puts the cursor back there, so both screens go on alike.
    const Pos at{terminal.Interpreter().Column(), terminal.Interpreter().Row()};
    const std::string back = "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.col) + "H";
    terminal.CallerInput().ExpectCursorReports(2);
    std::string probe(kCursorReportQuery);
    probe += kUtf8ProbeCharacter;
    probe += kCursorReportQuery;
    probe += back + "\x1b[K";
    terminal.RemoteWriteUntranslated(probe);
  }
  terminal.Flush();

  // Only the last two bytes of what came before can start a "RIP" that a new byte completes,
  // so the buffer never grows however much the terminal sends.
  std::string reply;
  bool found = false;
  const std::int32_t start = platform.clock.Ticks();
  while (!found && TicksSince(start, platform.clock.Ticks()) <= kRipProbeTicks) {
    const std::string k = keys.PollKey();
    if (k.empty()) {
      platform.multitasker.ReleaseTimeSlice();
      continue;
    }
    reply += k;
    found = reply.find("RIP") != std::string::npos;
    if (reply.size() > 2) reply.erase(0, reply.size() - 2);
  }

  // Only what answered within the wait counts; later reports still leave the input (the link
  // goes on expecting them) but the call stays CP437.
  const bool utf8 = probeCharset && CharsetFromCursorReports(terminal.CallerInput().CursorReports()) == CallerCharset::kUtf8;
  if (found) {
    caller.rip = true;
    ColourPrintAt(terminal, "RIP Detected...", Pos{1, 2}, PcColour::kLightGreen, PcColour::kBlack);
  }
  terminal.Pause(TicksForSeconds(1));
  for (int i = 0; i < kRipDiscardReads; ++i) keys.PollKey();
  if (utf8 && !caller.rip) terminal.SetCharset(CallerCharset::kUtf8);
}

void SendRipScene(KeyReader& keys, std::string_view sceneName, ScreenClearer& clearer) {
  Terminal& terminal = keys.terminal();
  FileSystem& files = terminal.platform().files;
  const std::string fileName = RipSceneFileName(sceneName);
  if (!files.Exists(fileName)) {
    MessageUntilEnter(keys, clearer, "ERROR: RIP Scene File " + fileName + " Not Found!");
    return;
  }

  std::string text = files.ReadWhole(fileName);
  if (const std::size_t eof = text.find(kDosEndOfFile); eof != std::string::npos) text.resize(eof);
  // A line ends at CR LF, LF or a lone CR (DOS, Unix and old Mac editors); a last line without
  // an end still counts, and the end of the last line opens no empty one.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::size_t next = end < text.size() ? end + 1 : end;
    if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    std::string line = text.substr(pos, end - pos);
    line += "\r\n";
    terminal.RemoteWriteUntranslated(line);
    pos = next;
  }
  terminal.RemoteWriteUntranslated(kRipSceneFooter);
}

void ResetRipScreen(Terminal& terminal) { terminal.RemoteWriteUntranslated(kRipScreenReset); }

}  // namespace brelk
