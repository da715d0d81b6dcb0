// Line settings the door changes on terminals and descriptors it shares with the BBS (raw mode,
// non-blocking I/O), put back on every way out: the owner's normal path, exit() through atexit,
// and a fatal signal. The signal path needs the saved state in static storage; it is written
// before a slot is marked in use and only read by the handler.
#pragma once

#include <termios.h>

#include <string_view>

namespace brelk {

class SavedLine {
 public:
  SavedLine() = default;
  // Saves fd's file status flags and, when fd is a terminal, its termios. Returns an empty
  // handle when every slot is taken or fd is not open.
  static SavedLine Save(int fd);
  ~SavedLine() { Restore(); }
  SavedLine(SavedLine&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  SavedLine& operator=(SavedLine&& other) noexcept;
  SavedLine(const SavedLine&) = delete;
  SavedLine& operator=(const SavedLine&) = delete;

  bool Saved() const { return slot_ >= 0; }
  bool IsTerminal() const;
  // The termios as saved; only meaningful when IsTerminal().
  termios Original() const;
  // Bytes written to fd before its settings are put back on an abnormal end (a console's
  // "leave full-screen mode" sequence). At most 255 bytes are kept.
  void SetResetBytes(std::string_view bytes);
  // Puts the settings back now and frees the slot.
  void Restore();

 private:
  explicit SavedLine(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// Every saved line, newest first: for atexit and fatal-signal handlers. Async-signal-safe.
void RestoreAllSavedLines() noexcept;

}  // namespace brelk
