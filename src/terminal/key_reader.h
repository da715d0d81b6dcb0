// One input stream from the caller and the sysop keyboards, each key known by its source, turned
// into key codes: ordinary bytes, the caller's cursor and editing keys, sysop extended keys
// (-scan code) and RIP buttons. All waiting goes through the supervisor's idle wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/call_state.h"
#include "platform/input_key.h"
#include "terminal/caller_key_decoder.h"
#include "terminal/terminal.h"

namespace brelk {

// Key codes callers compare against.
namespace key {
inline constexpr int kEnter = 13, kBackspace = 8, kCtrlC = 3, kCtrlR = 18, kCtrlZ = 26, kEsc = 27;
inline constexpr int kCallerUp = -65, kCallerDown = -66, kCallerRight = -67, kCallerLeft = -68;
inline constexpr int kLocalUp = -72, kLocalDown = -80, kLocalLeft = -75, kLocalRight = -77;
// The editing keys, as the local keyboard's extended keys and the caller's sequences give them.
inline constexpr int kHome = -71, kEnd = -79, kPgUp = -73, kPgDn = -81, kIns = -82, kDel = -83;
inline constexpr int kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF6 = -64;
inline bool IsUp(int k) { return k == kCallerUp || k == kLocalUp; }
inline bool IsDown(int k) { return k == kCallerDown || k == kLocalDown; }
}  // namespace key

// How EditField was left.
enum class FieldExit { kUp = 1, kDown = 2, kEnter = 3, kCtrlZ = 4, kCtrlR = 5, kCtrlC = 6 };

// Whether GetKey upper-cases ordinary keys (a to z only).
enum class KeyCase { kAsTyped, kUpper };

class KeyReader {
 public:
  // caller.rip decides whether "//x" sequences are RIP buttons.
  KeyReader(Terminal& terminal, const CallerRecord& caller) : terminal_(terminal), caller_(caller) {}

  // The next key without waiting, with its source: a sysop keyboard's first (Alt keys there are
  // the supervisor's and are dropped here), else a byte from the caller. Runs the time check.
  std::optional<InputKey> PollInput();
  // Waits as long as needed for the next key and hands it over as it came: no sequence
  // decoding, no sysop key handling (for screens that answer each source themselves).
  InputKey ReadInput();
  // PollInput as text: "", one byte, or a sysop extended key as 0 and its scan code.
  std::string PollKey();
  // Runs the idle checks, then reports whether a sysop key or a caller byte is waiting.
  bool KeyAvailable();
  // Waits as long as needed. Sysop function keys typed on either console go to the supervisor;
  // the caller's never do. A caller's sequence is waited for until it is whole, however long
  // its bytes take; a lone Esc is never returned (the key after it is).
  int GetKey(KeyCase keyCase);
  // The caller's next key for a screen that polls the line itself (the chat), without the
  // idle wait: an ordinary byte, a sequence's key code, or nothing yet. Unlike GetKey it answers
  // a lone Esc (27): an Esc with nothing after it within the reader's short wait for a byte that
  // comes in one go with the one before (that of RIP buttons). No RIP buttons here, and 1 and
  // 255 are bytes like the others. The sequence state is GetKey's, so a sequence begun in one is
  // finished in the other.
  std::optional<int> PollCallerKey();
  // Edits value in place at `at` after label (label in fg); returns the value and sets how the
  // field was left. Printable ASCII goes in; with a UTF-8 caller so do the CP437 letters and
  // signs 128-254 that the caller's UTF-8 was read back to (accented names).
  std::string EditField(std::string_view label, std::string& value, int maxLen, Pos at, PcColour fg,
                        FieldExit& exit);

  Terminal& terminal() { return terminal_; }

 private:
  // Waits until input is available: through the supervisor's idle wait, or unsupervised by
  // giving up the processor between looks.
  void WaitForInput();
  // The short wait inside "//x" RIP button detection, for the next byte of the command.
  void RipPause();
  bool AcceptsAccents() const;

  Terminal& terminal_;
  const CallerRecord& caller_;
  // Kept across calls: a sysop key may come between the bytes of a caller's sequence, and the
  // rest of the sequence must still be read as its rest.
  CallerKeyDecoder callerKeys_;
};

}  // namespace brelk
