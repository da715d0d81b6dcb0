// The sysop's chat with the caller (F6): a split screen drawn alike on both sides, the caller's
// typing in the upper window (rows 2-12) and the sysop's in the lower one (rows 14-23), each with
// its own cursor and word wrap, until either side presses Esc.
#pragma once

#include <string>
#include <string_view>

#include "core/clock_time.h"
#include "core/position.h"

namespace brelk {

class KeyReader;
class Supervisor;
class Terminal;

// "h:mmam" right-aligned in 7 columns (" 9:05pm", "12:30am"): the width row 1 has for a time.
std::string ChatTimeText(const TimeOfDay& t);

class SysopChat {
 public:
  // callerLine: false for a local call, whose caller window stays empty. The caller's keys are
  // read through keys, whose sequence state the chat shares.
  SysopChat(Supervisor& supervisor, Terminal& terminal, KeyReader& keys, std::string_view callerName,
            std::string_view sysopName, bool callerLine);

  // Returns when either side presses Esc, with both screens cleared and the title shown. The
  // supervisor's checks may end the call from inside.
  void Run();

 private:
  // One window's cursor and the word being typed there (for the word wrap).
  struct Window {
    int top, bottom;  // rows
    std::string_view colour;
    int row, col;
    std::string word;
  };

  void DrawScreen();
  void ShowClock();
  void RestoreSysopColours();
  void Character(Window& w, int c);
  void NewLine(Window& w);
  void ClearRow(int row);
  // A key from the sysop's keyboard as a character; -1 when none (or an extended key).
  int LocalCharacter();
  // The caller's next byte as a character; -1 when none, and for a whole escape sequence (an
  // arrow key is one key, not an Esc and letters). Esc only when it came alone.
  int CallerCharacter();

  Supervisor& supervisor_;
  Terminal& terminal_;
  KeyReader& keys_;
  std::string callerName_, sysopName_;
  bool callerLine_;
  std::string began_, shown_;
  Window caller_, sysop_;
};

}  // namespace brelk
