// Callers on UTF-8 terminals with the real brelk: a UTF-8 caller's main menu (option U) cell by
// cell against a CP437 caller's, U on each link, UTF-8 typing read as whole characters, a UTF-8
// DOOR32.SYS alias, and the detection (option D) against UTF-8, CP437, silent and RIP terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/settings_codec.h"
#include "core/position.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;

constexpr const char* kMenu = "Quit back to the BBS";
constexpr std::string_view kUpperHalfBlockUtf8 = "\xe2\x96\x80";  // CP437 223, the box's top edge

void WriteSettings(const e2e::TempDir& dir, const std::string& dropFileName) {
  e2e::WriteSettingsFiles(dir, e2e::BoardSettings("Harbor Light BBS", dropFileName));
}

// An ANSI caller on COM1 (option S puts the caller on the pty), or on the harness's socket.
void WriteDropFile(const e2e::TempDir& dir, e2e::CallerLine line) {
  if (line == e2e::CallerLine::kSocket) {
    WriteSettings(dir, "DOOR32.SYS");
    dir.Write("DOOR32.SYS", e2e::Door32("Harbor Light BBS", "Mary Ann"));
    return;
  }
  WriteSettings(dir, "DORINFO#.DEF");
  dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS"}));
}

struct Call {
  e2e::TempDir dir;
  std::unique_ptr<e2e::Door> door;
  std::string_view pointer;  // the menu pointer's first glyph as this terminal is sent it

  Call(std::string args, bool utf8Terminal, e2e::CallerLine line = e2e::CallerLine::kPty, bool answers = true,
       const std::vector<std::pair<std::string, std::string>>& files = {}) {
    WriteDropFile(dir, line);
    for (const auto& [name, bytes] : files) dir.Write(name, bytes);
    e2e::DoorOptions options;
    options.args = {std::move(args)};
    options.caller = line;
    options.callerUtf8 = utf8Terminal;
    options.answerQueries = answers;
    door = std::make_unique<e2e::Door>(dir, options);
    pointer = utf8Terminal ? e2e::kPointerUtf8 : e2e::kPointer;
  }
  const e2e::Screen& screen() const { return door->caller(); }
  // The whole menu, its shadow and pointer too: the text, then the menu's last bytes last sent.
  bool MenuShown() {
    return door->WaitCaller(kMenu, 10s) &&
           door->WaitFor([&] { return door->CallerBytes().ends_with(e2e::MainMenuDrawn(pointer)); }, 10s);
  }
  // The add form's last bytes: the first field's help on row 21, then the field itself made ready
  // for typing (40 blanks on blue at row 6, column 15) with the cursor back at its start.
  bool FormShown() {
    const std::string ready =
        "The name of the system you're adding\x1b[6;15H\x1b[40m\x1b[1m\x1b[37m\x1b[44m\x1b[1m\x1b[37m" +
        std::string(40, ' ') + "\x1b[6;15H";
    return door->WaitFor([&] { return door->CallerBytes().ends_with(ready); });
  }
  // The pointer's place: the item row whose column 24 holds the glyph, 0 when none.
  int PointerRow(std::string_view glyph) const {
    for (int row = 9; row <= 17; ++row)
      if (screen().At(24, row).text == glyph) return row;
    return 0;
  }
  void Quit() {
    door->SendCaller("q");
    EXPECT_EQ(door->WaitExit(5s), 0) << screen().Text();
  }
};

// Rows 1 to 23, every cell's glyph and colours; differences listed for the failure message.
std::string Differences(const e2e::Screen& a, const e2e::Screen& b, Pos except = {0, 0}) {
  std::string out;
  for (int row = 1; row <= 23; ++row)
    for (int col = 1; col <= 80; ++col) {
      if (Pos{col, row} == except) continue;
      const e2e::ScreenCell x = a.At(col, row), y = b.At(col, row);
      // A blank's foreground is nobody's to see.
      const bool sameColours = x.text == " " ? (x.PcAttribute() & 0xF0) == (y.PcAttribute() & 0xF0)
                                             : x.PcAttribute() == y.PcAttribute();
      if (x.text != y.text || !sameColours)
        out += std::to_string(col) + "," + std::to_string(row) + ": '" + x.text + "' vs '" + y.text + "'\n";
    }
  return out;
}

// Takes each door's output in turn until the two screens agree (cells, and the cursor when asked),
// for as long as a door may take to draw a screen: a door that has sent the text a test waited
// for may still be drawing the rest, so the screens are compared once both have drawn everything.
enum class Cursor { kIgnored, kCompared };
void AwaitAgreement(Call& a, Call& b, Pos except, Cursor cursor) {
  const auto same = [&] {
    return Differences(a.screen(), b.screen(), except).empty() &&
           (cursor == Cursor::kIgnored || (a.screen().CursorCol() == b.screen().CursorCol() &&
                                           a.screen().CursorRow() == b.screen().CursorRow()));
  };
  for (int turn = 0; turn < 100 && !same(); ++turn) {
    a.door->WaitFor(same, 50ms);
    b.door->WaitFor(same, 50ms);
  }
}

TEST(CharsetE2eTest, Utf8CallerSeesTheMenuAsACp437CallerDoes) {
  Call utf8("1/SU", true);
  Call cp437("1/S", false);
  ASSERT_TRUE(utf8.MenuShown()) << utf8.screen().Text();
  ASSERT_TRUE(cp437.MenuShown()) << cp437.screen().Text();
  // Box, shadow, rules and text alike; the pointer, CP437 16, is drawn on the UTF-8 terminal
  // (the harness's BBS terminal, like many, draws no glyph for a control byte).
  EXPECT_EQ(utf8.screen().At(23, 5).text, "\u2580");
  EXPECT_EQ(utf8.screen().At(22, 6).text, "\u2591");
  EXPECT_EQ(utf8.screen().At(23, 7).text, "\u2550");
  EXPECT_EQ(utf8.PointerRow("\u25ba"), 9);
  AwaitAgreement(utf8, cp437, Pos{24, 9}, Cursor::kIgnored);
  EXPECT_EQ(Differences(utf8.screen(), cp437.screen(), Pos{24, 9}), "");

  // Down: the pointer moves and the item's first letter stays, as the terminal advanced over it.
  utf8.door->SendCaller("\x1b[B");
  ASSERT_TRUE(utf8.door->WaitFor([&] { return utf8.PointerRow("\u25ba") == 10; })) << utf8.screen().Text();
  EXPECT_NE(utf8.screen().Row(9).find(" Add a BBS to the Database"), std::string::npos) << utf8.screen().Row(9);
  EXPECT_NE(utf8.screen().Row(10).find("\u25baEdit BBS in the Database"), std::string::npos) << utf8.screen().Row(10);

  // With the pointer a glyph both terminals draw (Ctrl-C), the screens are the same cell for
  // cell, cursor included.
  cp437.door->SendCaller("\x1b[B\x03");
  utf8.door->SendCaller("\x03");
  ASSERT_TRUE(utf8.door->WaitFor([&] { return utf8.PointerRow("\u00bb") == 10; })) << utf8.screen().Text();
  ASSERT_TRUE(cp437.door->WaitFor([&] { return cp437.PointerRow("\u00bb") == 10; })) << cp437.screen().Text();
  AwaitAgreement(utf8, cp437, Pos{0, 0}, Cursor::kCompared);
  EXPECT_EQ(Differences(utf8.screen(), cp437.screen()), "");
  EXPECT_EQ(utf8.screen().CursorCol(), cp437.screen().CursorCol());
  EXPECT_EQ(utf8.screen().CursorRow(), cp437.screen().CursorRow());

  // Glyphs left as UTF-8; a CP437 call's bytes are CP437 only.
  EXPECT_NE(utf8.door->CallerBytes().find(kUpperHalfBlockUtf8), std::string::npos);
  EXPECT_EQ(utf8.door->CallerBytes().find('\xdf'), std::string::npos);
  EXPECT_NE(cp437.door->CallerBytes().find('\xdf'), std::string::npos);
  EXPECT_EQ(cp437.door->CallerBytes().find(kUpperHalfBlockUtf8), std::string::npos);
  utf8.Quit();
  cp437.Quit();
}

TEST(CharsetE2eTest, OptionUWorksOnEveryLink) {
  struct Link {
    const char* args;
    e2e::CallerLine line;
  };
  for (const Link& l : {Link{"1/SU", e2e::CallerLine::kPty}, Link{"1/TU", e2e::CallerLine::kSocket},
                        Link{"1/U", e2e::CallerLine::kSocket}, Link{"1/UT", e2e::CallerLine::kSocket}}) {
    SCOPED_TRACE(l.args);
    Call call(l.args, true, l.line);
    ASSERT_TRUE(call.MenuShown()) << call.screen().Text();
    EXPECT_EQ(call.screen().At(23, 5).text, "\u2580");
    EXPECT_EQ(call.screen().At(54, 19).text, "\u2591");
    EXPECT_EQ(call.door->CallerBytes().find('\xdf'), std::string::npos);
    call.Quit();
  }
}

TEST(CharsetE2eTest, Utf8CallersTypingIsReadAsWholeCharacters) {
  Call call("1/SU", true);
  ASSERT_TRUE(call.MenuShown()) << call.screen().Text();
  // An accented letter, a character with no CP437 form and a cut-off sequence are each one
  // character or nothing: the Down that follows them is still Down, and no byte of them
  // chose an item.
  call.door->SendCaller("\xc3\xa9\xe2\x82\xac\xc3\x1b[B");
  ASSERT_TRUE(call.door->WaitFor([&] { return call.PointerRow("\u25ba") == 10; })) << call.screen().Text();
  // "ê" is CP437 136: typed as the caller's terminal encodes it.
  call.door->SendCaller("\xc3\xaa\x1b[B");
  ASSERT_TRUE(call.door->WaitFor([&] { return call.PointerRow("\u25ba") == 11; })) << call.screen().Text();
  EXPECT_TRUE(call.door->Running());
  call.Quit();
}

// The entry form as each caller sees it, and an accented name typed into it: one cell on the
// UTF-8 terminal, one CP437 byte in BRELK.DAT.
TEST(CharsetE2eTest, Utf8CallerTypesAnAccentedNameIntoTheForm) {
  Call utf8("1/SU", true);
  Call cp437("1/S", false);
  ASSERT_TRUE(utf8.MenuShown()) << utf8.screen().Text();
  ASSERT_TRUE(cp437.MenuShown()) << cp437.screen().Text();
  utf8.door->SendCaller("a");
  cp437.door->SendCaller("a");
  ASSERT_TRUE(utf8.door->WaitCaller("Ctrl-Z = Save/Exit")) << utf8.screen().Text();
  ASSERT_TRUE(cp437.door->WaitCaller("Ctrl-Z = Save/Exit")) << cp437.screen().Text();
  ASSERT_TRUE(utf8.FormShown()) << utf8.screen().Text();
  ASSERT_TRUE(cp437.FormShown()) << cp437.screen().Text();
  // The key help comes first, the first field's help line and highlight after it.
  AwaitAgreement(utf8, cp437, Pos{0, 0}, Cursor::kCompared);
  EXPECT_EQ(Differences(utf8.screen(), cp437.screen()), "");
  EXPECT_EQ(utf8.screen().CursorCol(), cp437.screen().CursorCol());
  EXPECT_EQ(utf8.screen().CursorRow(), cp437.screen().CursorRow());

  // "é" (CP437 130) and "Ü" (154); the euro sign has no CP437 form and is left out.
  const int row = utf8.screen().CursorRow(), col = utf8.screen().CursorCol();
  utf8.door->SendCaller("Caf\xc3\xa9 \xe2\x82\xac\xc3\x9c" "ber");
  ASSERT_TRUE(utf8.door->WaitFor([&] { return utf8.screen().At(col + 8, row).text == "r"; })) << utf8.screen().Text();
  EXPECT_EQ(utf8.screen().At(col + 3, row).text, "\u00e9");
  EXPECT_EQ(utf8.screen().At(col + 5, row).text, "\u00dc");
  utf8.door->SendCaller("\rM\xc3\xbcnster\rAnn Keeper\rMystic 1.12\r207-555-0142\r\r\r28.8\r\x1a");
  ASSERT_TRUE(utf8.door->WaitCaller("Save This Entry (Y/N)?")) << utf8.screen().Text();
  utf8.door->SendCaller("y");
  ASSERT_TRUE(utf8.door->WaitFor([&] { return utf8.door->Running() && utf8.screen().Contains(kMenu) &&
                                              !utf8.screen().Contains("Index Files"); }, 15s))
      << utf8.screen().Text();
  const std::string data = utf8.dir.Read("BRELK.DAT");
  ASSERT_EQ(data.size(), 481u);
  EXPECT_EQ(data.substr(31, 12), "Caf\x82 \x9a" "ber   ");
  EXPECT_EQ(data.substr(71, 10), "M\x81nster   ");
  utf8.Quit();
  cp437.door->SendCaller("\x03");
  ASSERT_TRUE(cp437.MenuShown());
  cp437.Quit();
}

// A Linux BBS that writes DOOR32.SYS in UTF-8: the alias reaches the status bar and the caller's
// good-bye as the same letter, whichever character set the caller's terminal reads.
TEST(CharsetE2eTest, Utf8Door32AliasIsShownAsWritten) {
  for (const bool utf8Terminal : {true, false}) {
    SCOPED_TRACE(utf8Terminal ? "UTF-8 caller" : "CP437 caller");
    e2e::TempDir dir;
    WriteSettings(dir, "DOOR32.SYS");
    dir.Write("DOOR32.SYS", e2e::Door32("Harbor Light BBS", "Zo\xc3\xab"));
    e2e::DoorOptions options;
    options.args = {utf8Terminal ? "1/U" : "1"};
    options.caller = e2e::CallerLine::kSocket;
    options.callerUtf8 = utf8Terminal;
    options.console = true;
    e2e::Door door(dir, options);
    ASSERT_TRUE(door.WaitCaller(kMenu, 10s)) << door.caller().Text();
    ASSERT_TRUE(door.WaitFor([&] { return door.console().Row(25).find("Zo\u00eb ") != std::string::npos; }))
        << door.console().Row(25);
    door.SendCaller("q");
    ASSERT_TRUE(door.WaitCaller("Good Bye Zo\u00eb.", 5s)) << door.caller().Text();
    EXPECT_EQ(door.WaitExit(5s), 0);
  }
}

TEST(CharsetE2eTest, DetectionAskedFindsEachKindOfTerminal) {
  struct Terminal {
    const char* name;
    bool utf8Terminal;
    bool answers;
    bool utf8Sent;
  };
  for (const Terminal& t : {Terminal{"answers as UTF-8", true, true, true},
                            Terminal{"answers as CP437", false, true, false},
                            Terminal{"does not answer", false, false, false}}) {
    SCOPED_TRACE(t.name);
    Call call("1/SD", t.utf8Terminal, e2e::CallerLine::kPty, t.answers);
    // The probe goes out after "Detecting RIP....." and its character is erased at once, the
    // cursor back where it was.
    const std::string probe = "\x1b[6n\xe2\x8c\x82\x1b[6n\x1b[1;19H\x1b[K";
    ASSERT_TRUE(call.door->WaitFor([&] { return call.door->CallerBytes().find(probe) != std::string::npos; }, 10s));
    EXPECT_EQ(call.screen().Row(1), "Detecting RIP.....");
    EXPECT_EQ(call.screen().CursorCol(), 19);
    ASSERT_TRUE(call.MenuShown()) << call.screen().Text();
    const std::string& bytes = call.door->CallerBytes();
    EXPECT_EQ(bytes.find(kUpperHalfBlockUtf8) != std::string::npos, t.utf8Sent);
    EXPECT_EQ(bytes.find('\xdf') != std::string::npos, !t.utf8Sent);
    // Each terminal shows the box its own way.
    EXPECT_EQ(call.screen().At(23, 5).text, "\u2580");
    // No byte of the answers reached the menu: the pointer is still on the first item.
    call.door->SendCaller("\x03");
    ASSERT_TRUE(call.door->WaitFor([&] { return call.PointerRow("\u00bb") == 9; })) << call.screen().Text();
    call.Quit();
  }
}

TEST(CharsetE2eTest, ARipCallerStaysCp437) {
  Call call("1/SD", true, e2e::CallerLine::kPty, true, {{"QOVMAIN.RIP", "!|1K|*\n"}, {"QOVPRE.RIP", "!|e|PRE\n"}});
  ASSERT_TRUE(call.door->WaitFor([&] { return call.door->CallerBytes().find("\x1b[!") != std::string::npos; }, 10s));
  call.door->SendCaller("RIPSCRIP015400");
  ASSERT_TRUE(call.door->WaitFor([&] { return call.door->CallerBytes().find("!|*|1K|#|#|#") != std::string::npos; }, 10s));
  // The terminal answered as UTF-8 too, but a RIP terminal is CP437: nothing goes out as UTF-8
  // after the probe.
  const std::string& bytes = call.door->CallerBytes();
  const std::size_t probe = bytes.find("\x1b[6n\xe2\x8c\x82\x1b[6n");
  ASSERT_NE(probe, std::string::npos);
  EXPECT_EQ(bytes.find("\xe2", probe + 5), std::string::npos);
  call.door->SendCaller("q");
  EXPECT_EQ(call.door->WaitExit(10s), 0) << call.door->CallerBytes();
  EXPECT_NE(call.door->CallerBytes().find("!|e|PRE"), std::string::npos);
}

}  // namespace
}  // namespace brelk
