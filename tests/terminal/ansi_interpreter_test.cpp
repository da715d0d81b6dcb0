// The local interpreter as tables of bytes in and screen out; every case is also fed split in
// two at each byte boundary and must draw the same screen.
#include "terminal/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  int col, row;
  int attr;
  std::string row1;  // expected start of row 1 (spaces included), empty when not checked
};

std::string E(std::string_view rest) { return "\x1b" + std::string(rest); }

struct Drawn {
  std::vector<Cell> cells;
  int col, row, attr, cursorCol, cursorRow;
  bool operator==(const Drawn&) const = default;
};

Drawn Draw(const std::vector<std::string>& writes) {
  LocalScreen screen;
  for (int c = 1; c <= 80; ++c) screen.Put(c, 24, 'S', 0x70);  // the status bar must survive
  AnsiInterpreter in(screen);
  in.Reset();
  for (const auto& w : writes) in.Feed(w);
  Drawn d{{}, in.Column(), in.Row(), in.Attribute(), screen.CursorCol(), screen.CursorRow()};
  for (int r = 1; r <= LocalScreen::kRows; ++r)
    for (int c = 1; c <= LocalScreen::kCols; ++c) d.cells.push_back(screen.At(c, r));
  return d;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"text", "Hi", 3, 1, 7, "Hi "},
      {"position 5;10", E("[5;10H"), 10, 5, 7, ""},
      {"position without numbers", E("[5;5H") + E("[H"), 1, 1, 7, ""},
      {"position with zeros", E("[5;5H") + E("[0;0H"), 1, 1, 7, ""},
      {"row 24 is limited to 23", E("[24;1H"), 1, 23, 7, ""},
      {"far position limited to window", E("[99;99f"), 80, 23, 7, ""},
      {"leading empty number moves the next up", E("[;5H"), 1, 5, 7, ""},
      {"reset without numbers", E("[1;31m") + E("[m"), 1, 1, 7, ""},
      {"reset with 0", E("[1;31m") + E("[0m"), 1, 1, 7, ""},
      {"bright red keeps background", E("[44m") + E("[1;31m") + "x", 2, 1, 0x1C, "x"},
      {"blink", E("[5m"), 1, 1, 0x87, ""},
      {"reverse keeps bright and blink", E("[44;1;31;5m") + E("[7m"), 1, 1, 0xC9, ""},
      {"unknown colour numbers ignored", E("[3;38;48;99m"), 1, 1, 7, ""},
      // ANSI colours run red-first, PC colours blue-first: every one of the eight both ways.
      {"black on white", E("[30;47m"), 1, 1, 0x70, ""},
      {"red on cyan", E("[31;46m"), 1, 1, 0x34, ""},
      {"green on magenta", E("[32;45m"), 1, 1, 0x52, ""},
      {"yellow on blue", E("[33;44m"), 1, 1, 0x16, ""},
      {"blue on yellow", E("[34;43m"), 1, 1, 0x61, ""},
      {"magenta on green", E("[35;42m"), 1, 1, 0x25, ""},
      {"cyan on red", E("[36;41m"), 1, 1, 0x43, ""},
      {"white on black", E("[44m") + E("[37;40m"), 1, 1, 0x07, ""},
      {"more than ten numbers keep the first ten", E("[1;1;1;1;1;1;1;1;1;1;44m"), 1, 1, 0x0F, ""},
      {"cursor right 2000 abandoned at fourth digit", E("[2000C"), 3, 1, 7, "0C "},
      {"number 198 still grows", E("[1989C"), 80, 1, 7, ""},
      {"number 199 is past the limit", E("[1999C"), 3, 1, 7, "9C "},
      {"status request gives nothing", E("[6n"), 1, 1, 7, "   "},
      {"unknown final is drawn", E("[3x"), 2, 1, 7, "x "},
      {"private marker is drawn", E("[?25h"), 5, 1, 7, "?25h "},
      {"ESC then other byte drops the ESC", E("x"), 2, 1, 7, "x "},
      {"ESC ESC [", E(E("[2C")), 3, 1, 7, "   "},
      {"up", E("[10;10H") + E("[3A"), 10, 7, 7, ""},
      {"up 0 reads as 1", E("[10;10H") + E("[0A"), 10, 9, 7, ""},
      {"up stops at top", E("[10;10H") + E("[50A"), 10, 1, 7, ""},
      {"down stops at bottom", E("[50B"), 1, 23, 7, ""},
      {"right stops at edge", E("[100C"), 80, 1, 7, ""},
      {"left stops at edge", E("[1;5H") + E("[100D"), 1, 1, 7, ""},
      {"left without number", E("[1;5H") + E("[D"), 4, 1, 7, ""},
      {"save and restore", E("[5;6H") + E("[s") + E("[10;10H") + E("[u"), 6, 5, 7, ""},
      {"restore before save is top-left", E("[5;6H") + E("[u"), 1, 1, 7, ""},
      {"clear window in current colour", "abc" + E("[44m") + E("[2J"), 1, 1, 0x17, "   "},
      {"clear whatever the number", "abc" + E("[J"), 1, 1, 7, "   "},
      {"clear to end of line", "abcdef" + E("[1;3H") + E("[K"), 3, 1, 7, "ab    "},
      {"form feed clears in cyan", "ab\f", 1, 1, 3, "  "},
      {"carriage return and line feed", "ab\r\ncd", 3, 2, 7, "ab "},
      {"backspace at left edge", "\b", 1, 1, 7, ""},
      {"backspace blanks the cell", "ab\b", 2, 1, 7, "a "},
      {"tab from column 1", "\t", 8, 1, 7, ""},
      {"tab at column 79", E("[1;79H") + "\t", 80, 1, 7, ""},
      {"22 and 25 ignored", "a\x16\x19", 2, 1, 7, "a "},
      {"bell and controls drawn as glyphs", "\a\x01", 3, 1, 7, "\a\x01 "},
      {"last column wraps", E("[1;80H") + "x", 1, 2, 7, ""},
      {"high bytes are glyphs", "\x9b\xff", 3, 1, 7, "\x9b\xff "},
  };
  return cases;
}

TEST(AnsiInterpreter, BytesInScreenOut) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Drawn d = Draw({c.bytes});
    EXPECT_EQ(d.col, c.col);
    EXPECT_EQ(d.row, c.row);
    EXPECT_EQ(d.attr, c.attr);
    EXPECT_EQ(d.cursorCol, c.col);  // the physical cursor follows
    EXPECT_EQ(d.cursorRow, c.row);
    if (!c.row1.empty()) {
      std::string row1;
      for (std::size_t i = 0; i < c.row1.size(); ++i) row1 += static_cast<char>(d.cells[i].ch);
      EXPECT_EQ(row1, c.row1);
    }
    for (std::size_t col = 0; col < 80; ++col) EXPECT_EQ(d.cells[23 * 80 + col], (Cell{'S', 0x70})) << "status row touched";
  }
}

TEST(AnsiInterpreter, SameScreenWhenSplitAcrossWrites) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Drawn whole = Draw({c.bytes});
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(Draw({c.bytes.substr(0, at), c.bytes.substr(at)}), whole) << "split at " << at;
  }
}

TEST(AnsiInterpreter, TextTakesTheAttributeItIsDrawnIn) {
  LocalScreen screen;
  AnsiInterpreter in(screen);
  in.Reset();
  in.Feed(E("[1;33;44m") + "Y" + E("[0m") + "n");
  EXPECT_EQ(screen.At(1, 1), (Cell{'Y', 0x1E}));
  EXPECT_EQ(screen.At(2, 1), (Cell{'n', 0x07}));
}

TEST(AnsiInterpreter, LineFeedAtBottomScrollsTheWindowOnly) {
  LocalScreen screen;
  screen.PutText(1, 24, "status", 0x70);
  AnsiInterpreter in(screen);
  in.Reset();
  in.Feed("top\r\n");
  in.Feed(E("[44m") + E("[23;1H") + "last\n");
  EXPECT_EQ(in.Row(), 23);
  EXPECT_EQ(screen.RowText(22).substr(0, 5), "last ");
  EXPECT_EQ(screen.At(1, 23), (Cell{' ', 0x17}));  // the new line takes the current attribute
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "   ");  // "top" scrolled out of the window
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "status");
}

TEST(AnsiInterpreter, WritingInTheLastCellScrolls) {
  LocalScreen screen;
  AnsiInterpreter in(screen);
  in.Reset();
  in.Feed("first" + E("[23;80H") + "z");
  EXPECT_EQ(in.Column(), 1);
  EXPECT_EQ(in.Row(), 23);
  EXPECT_EQ(screen.At(80, 22).ch, 'z');
  EXPECT_NE(screen.RowText(1).substr(0, 5), "first");
}

TEST(AnsiInterpreter, ResetRestoresTheStartState) {
  LocalScreen screen;
  AnsiInterpreter in(screen);
  in.Reset();
  in.Feed(E("[5;5H") + E("[s") + E("[1;31m") + E("[3"));  // a sequence left open
  in.Reset();
  in.Feed("A" + E("[u"));
  EXPECT_EQ(screen.At(1, 1), (Cell{'A', 7}));
  EXPECT_EQ(in.Column(), 1);
  EXPECT_EQ(in.Row(), 1);
  EXPECT_EQ(in.ParserState(), AnsiInterpreter::State::kGround);
}

TEST(AnsiInterpreter, MoveToStaysInsideTheWindow) {
  LocalScreen screen;
  AnsiInterpreter in(screen);
  in.MoveTo(Pos{0, 25});
  EXPECT_EQ(in.Column(), 1);
  EXPECT_EQ(in.Row(), 23);
  in.MoveTo(Pos{81, -4});
  EXPECT_EQ(in.Column(), 80);
  EXPECT_EQ(in.Row(), 1);
}

}  // namespace
}  // namespace brelk
