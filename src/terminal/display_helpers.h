// Display strings with inline colour codes ("^" bright red, "`" bright green, "~" bright yellow,
// "|" bright cyan; the next of the same marker returns to the base colour), and the small text
// helpers the screens share.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "terminal/key_reader.h"
#include "terminal/terminal.h"

namespace brelk {

// Prints text at row, col in fg on bg; col 0 centres it and receives the computed column.
void ColourPrint(Terminal& terminal, std::string_view text, int& col, int row, int fg, int bg);
// Convenience for a fixed or centred position whose column the caller does not need back.
inline void ColourPrintAt(Terminal& terminal, std::string_view text, int col, int row, int fg, int bg) {
  ColourPrint(terminal, text, col, row, fg, bg);
}

// Pads with blanks or cuts to width visible columns; each ESC byte counts as a five-byte sequence.
std::string PadField(std::string_view text, int width);
// "Press [ENTER] to Continue" on row 23; waits for Enter and erases the prompt.
void PausePrompt(KeyReader& keys);

}  // namespace brelk
