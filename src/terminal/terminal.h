// Output to the caller and the local screen at once: every caller-visible byte goes through
// TerminalWrite, which sends it to the link, draws it with the local interpreter and runs the
// time check. Caller output is buffered and handed to the link before every wait and pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/position.h"
#include "platform/platform.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/ansi_table.h"
#include "terminal/supervision_hooks.h"

namespace brelk {

// Plain text or ANSI, fixed for the call from the caller's graphics text (any non-zero numeric
// value is ANSI).
enum class Emulation { kPlain = 0, kAnsi = 1 };

class Terminal {
 public:
  explicit Terminal(Platform& platform);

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

  void TerminalWrite(std::string_view text);
  void TerminalWriteLine(std::string_view text);
  void TerminalWriteNoCheck(std::string_view text);
  void RemoteWrite(std::string_view text);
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

  Platform& platform_;
  AnsiInterpreter interpreter_;
  AnsiTable ansi_;
  brelk::Emulation emulation_ = brelk::Emulation::kPlain;
  SupervisionHooks* hooks_ = nullptr;
  std::string pending_;  // caller output not yet handed to the link
};

}  // namespace brelk
