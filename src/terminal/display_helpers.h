// Display strings with inline colour codes ("^" bright red, "`" bright green, "~" bright yellow,
// "|" bright cyan; the next of the same marker returns to the base colour), and the small text
// helpers the screens share.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "terminal/key_reader.h"
#include "terminal/redraw_input.h"
#include "terminal/screen_clearer.h"
#include "terminal/terminal.h"

namespace brelk {

// Prints text at `at` in fg on bg; column 0 centres it on the row, and at.col receives the column.
void ColourPrint(Terminal& terminal, std::string_view text, Pos& at, PcColour fg, PcColour bg);
// For a fixed or centred position whose column the caller does not need back.
inline void ColourPrintAt(Terminal& terminal, std::string_view text, Pos at, PcColour fg, PcColour bg) {
  ColourPrint(terminal, text, at, fg, bg);
}

// Pads with blanks or cuts to width visible columns; each ESC byte counts as a five-byte sequence.
std::string PadField(std::string_view text, int width);
// "Press [ENTER] to Continue" on row 23; waits for Enter and erases the prompt. A redraw request
// (18) draws the screen above the prompt again with redrawAbove, then the prompt.
void PausePrompt(KeyReader& keys, const ScreenRedraw& redrawAbove);
// A screen cleared with the header (no title), text centred on row 13 in light red, and the pause
// prompt under it; a redraw request draws the whole of it again.
void MessageUntilEnter(KeyReader& keys, ScreenClearer& clearer, std::string_view text);

}  // namespace brelk
