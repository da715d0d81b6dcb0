// Output to the caller and the local screen at once: every caller-visible byte goes through
// TerminalWrite, which sends it to the link, draws it with the local interpreter and runs the
// time check. Caller output is buffered and handed to the link before every wait and pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/colour.h"
#include "core/position.h"
#include "platform/platform.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/ansi_table.h"
#include "terminal/caller_charset.h"
#include "terminal/supervision_hooks.h"

namespace brelk {

// Plain text or ANSI, fixed for the call from the caller's graphics text (any non-zero numeric
// value is ANSI).
enum class Emulation { kPlain = 0, kAnsi = 1 };

class Terminal {
 public:
  // The terminal's platform() is the one given with its link seen through a CharsetLink, so
  // everything that reads the caller reads the caller's bytes as CP437.
  explicit Terminal(Platform& platform);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The supervisor whose checks run under the terminal routines; null means unsupervised
  // (before the call starts, in configuration mode, in tests).
  void SetHooks(SupervisionHooks* hooks) { hooks_ = hooks; }
  SupervisionHooks* Hooks() const { return hooks_; }

  // Fills or empties the ANSI table from the caller's graphics text.
  void SetGraphics(std::string_view graphicsText);
  // Decides TerminalClear and TerminalGotoXY.
  void SetEmulation(brelk::Emulation mode) { emulation_ = mode; }
  brelk::Emulation Emulation() const { return emulation_; }
  const AnsiTable& Ansi() const { return ansi_; }
  AnsiInterpreter& Interpreter() { return interpreter_; }
  Platform& platform() { return platform_; }
  // CP437 (every byte as it stands) or UTF-8 (glyphs sent as UTF-8, input read back to CP437).
  // The local screen, the list files and the data file stay CP437 either way.
  void SetCharset(CallerCharset charset);
  CallerCharset Charset() const { return charset_; }
  CharsetLink& CallerInput() { return charsetLink_; }

  void TerminalWrite(std::string_view text);
  void TerminalWriteLine(std::string_view text);
  void TerminalWriteNoCheck(std::string_view text);
  void RemoteWrite(std::string_view text);
  // To the caller only and never translated: the RIP stream (commands and scenes, which a RIP
  // terminal reads as CP437 whatever the call's character set) and the UTF-8 probe's own bytes.
  void RemoteWriteUntranslated(std::string_view text);
  void RemoteBell();
  void LocalWrite(std::string_view text);
  void TerminalNewLines(int n);
  void TerminalRubOut(int n);
  void TerminalClear();
  void TerminalGotoXY(Pos at);
  std::string ColourSequence(PcColour fg, PcColour bg) const;

  // Local screen only, straight into the cells (status bar, sysop-only text); the
  // interpreter's cursor and attribute are not touched.
  void LocalPutText(Pos at, std::string_view text, std::uint8_t attr);

  // Hands buffered caller output to the link and draws the local screen. Runs before every
  // wait for input, every pause and the end of the call.
  void Flush();
  // Waits n clock ticks; a key on a sysop keyboard ends the pause early and is used up.
  void Pause(std::int32_t ticks);
  // The supervisor's time check (nothing when unsupervised); the key reader runs it at every poll.
  void TimeCheck();
  // Caller output held back, not yet handed to the link.
  std::size_t PendingBytes() const { return pending_.size(); }

  // Past this many held-back bytes the buffer goes to the link without waiting for a flush.
  static constexpr std::size_t kSendThreshold = 4096;

 private:
  void Send(std::string_view text);
  void SendPending();

  CharsetLink charsetLink_;
  Platform platform_;
  AnsiInterpreter interpreter_;
  AnsiTable ansi_;
  brelk::Emulation emulation_ = brelk::Emulation::kPlain;
  SupervisionHooks* hooks_ = nullptr;
  std::string pending_;  // caller output not yet handed to the link, in CP437
  CallerCharset charset_ = CallerCharset::kCp437;
  // Stretches of pending_ (start, end) sent as they stand under UTF-8: the RIP stream.
  std::vector<std::pair<std::size_t, std::size_t>> untranslated_;
  std::string wire_;  // pending_ as UTF-8, reused from flush to flush
};

}  // namespace brelk
