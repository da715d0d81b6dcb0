// The real brelk reading the keys a caller's terminal sends on a pseudo-terminal: Backspace as
// 127, and the cursor, editing and function keys' escape sequences of xterm, PuTTY, rxvt and the
// Linux console, in the entry form, the main menu, the viewer and the sysop chat.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "database/bbs_entry.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMenuEnd = "uit back to the BBS";  // the Q is a highlighted hot key

e2e::DoorOptions OptionS() {
  e2e::DoorOptions options;
  options.args = {"1/S"};
  return options;
}

// Every field of a new entry typed with keys in it that must type nothing, then saved: the
// screen shows each field as typed and the stored record holds exactly that.
TEST(CallerKeysE2eTest, KeysInTheEntryFormTypeNothingAndBackspaceCorrects) {
  e2e::TempDir dir;
  e2e::WriteCall(dir, "60");
  e2e::Door door(dir, OptionS());
  const e2e::Screen& s = door.caller();
  ASSERT_TRUE(door.WaitCaller(kMenuEnd, 15s)) << s.Text() << door.Stderr();
  door.SendCaller("a");
  ASSERT_TRUE(door.WaitCaller("Ctrl-Z = Save/Exit")) << s.Text();

  struct Field {
    const char* keys;  // what the keys are
    std::string bytes;
    int row;  // the field's row; every value starts in column 15
    std::string shows;
    std::string BbsEntry::*stored;
  };
  const std::vector<Field> fields = {
      {"Backspace as 127", "Lighthuose\x7f\x7f\x7f\x7fouse", 6, "Lighthouse", &BbsEntry::bbsName},
      {"End, VT220 and PuTTY", "Port\x1b[4~land", 7, "Portland", &BbsEntry::location},
      {"Delete", "Ann\x1b[3~ Keeper", 8, "Ann Keeper", &BbsEntry::sysop},
      {"Home, VT220 and tmux", "\x1b[1~Mystic", 9, "Mystic", &BbsEntry::software},
      {"Home and End, xterm normal and application mode", "207\x1b[H\x1b[F\x1bOH\x1bOF-555", 10, "207-555",
       &BbsEntry::node1Phone},
      {"Insert, Page Up, Page Down", "x\x1b[2~\x1b[5~\x1b[6~y", 11, "xy", &BbsEntry::node2Phone},
      {"F1 three ways, F5, F12", "1:1\x1bOP\x1b[11~\x1b[[A\x1b[15~\x1b[24~/1", 12, "1:1/1", &BbsEntry::netAddress},
      {"rxvt's Home and End, Shift-Delete, Ctrl-Left", "Open\x1b[7~\x1b[8~\x1b[3;2~\x1b[1;5D late", 14, "Open late",
       &BbsEntry::comment1},
      {"End, Delete, Home after the text", "Second comment line\x1b[4~\x1b[3~\x1b[1~", 15, "Second comment line",
       &BbsEntry::comment2},
      {"Backspace as 8", "ab\bc", 16, "ac", &BbsEntry::comment3},
  };
  auto fieldShows = [&s](int row, const std::string& text) {
    return [&s, row, text] {
      for (std::size_t i = 0; i < text.size(); ++i)
        if (s.At(15 + static_cast<int>(i), row).text != std::string(1, text[i])) return false;
      return s.At(15 + static_cast<int>(text.size()), row).text == " ";
    };
  };
  for (const Field& f : fields) {
    if (f.row == 14) door.SendCaller("2400\r\r\r");  // speed, megabytes and CDs on row 13
    door.SendCaller(f.bytes);
    ASSERT_TRUE(door.WaitFor(fieldShows(f.row, f.shows))) << f.keys << "\n" << s.Text();
    door.SendCaller("\r");
  }
  door.SendCaller("\x1a");
  ASSERT_TRUE(door.WaitCaller("Save This Entry (Y/N)?")) << s.Text();
  door.SendCaller("y");
  ASSERT_TRUE(door.WaitFor([&] { return s.Contains(kMenuEnd) && !s.Contains("Index Files"); }, 15s)) << s.Text();

  const std::string data = dir.Read("BRELK.DAT");
  ASSERT_EQ(data.size(), kEntrySize);
  const BbsEntry stored = DecodeEntry(codec::Bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  for (const Field& f : fields) EXPECT_EQ(VisibleText(stored.*f.stored), f.shows) << f.keys;
  EXPECT_EQ(stored.maxBaud, 2400);

  door.SendCaller("q");
  EXPECT_EQ(door.WaitExit(10s), std::optional<int>(0));
}

// The main menu takes no editing or function key: after each, the pointer is where it was and
// the next Down moves it one item. The viewer reads the editing keys as the sysop's extended keys
// arrive, by scan code: Home (71), End (79), Page Up (73) and Delete (83) name no key of it, and
// Page Down (81) is its Q and leaves it.
TEST(CallerKeysE2eTest, KeysInTheMainMenuAndTheViewer) {
  e2e::TempDir dir;
  e2e::WriteCall(dir, "60");
  e2e::WriteList(dir, {e2e::OthersEntry(1, "Alpha Base", "555-0100", 35000, 2400),
                       e2e::OthersEntry(2, "Bravo Hall", "555-0200", 35000, 2400),
                       e2e::OthersEntry(3, "Charlie Den", "555-0300", 35000, 2400)});
  e2e::Door door(dir, OptionS());
  const e2e::Screen& s = door.caller();
  ASSERT_TRUE(door.WaitCaller(kMenuEnd, 15s)) << s.Text() << door.Stderr();

  // Ctrl-C gives the pointer a shape the terminal draws (the first is a control glyph).
  auto pointerOn = [&s](int row) {
    return [&s, row] {
      for (int r = 9; r <= 17; ++r)
        if ((s.At(24, r).text == "\u00bb") != (r == row)) return false;
      return true;
    };
  };
  door.SendCaller("\x03");
  ASSERT_TRUE(door.WaitFor(pointerOn(9))) << s.Text();
  struct MenuKey {
    const char* keys;
    std::string bytes;
    int rowAfterDown;  // items 1-3 on rows 9-11, 5-7 on 13-15, 9 on 17
  };
  for (const MenuKey& k : std::vector<MenuKey>{{"Page Down", "\x1b[6~", 10},
                                               {"Page Up", "\x1b[5~", 11},
                                               {"Home and End, VT220", "\x1b[1~\x1b[4~", 13},
                                               {"Home and End, xterm", "\x1b[H\x1b[F", 14},
                                               {"Insert and Delete", "\x1b[2~\x1b[3~", 15},
                                               {"F1 and F3, xterm", "\x1bOP\x1bOR", 17},
                                               {"F3 and F6, VT220; F1, Linux console", "\x1b[13~\x1b[17~\x1b[[A", 9}}) {
    door.SendCaller(k.bytes + "\x1b[B");
    ASSERT_TRUE(door.WaitFor(pointerOn(k.rowAfterDown))) << k.keys << "\n" << s.Text();
  }

  door.SendCaller("v");
  ASSERT_TRUE(door.WaitCaller("Sort Options")) << s.Text();
  door.SendCaller("\r");
  auto counter = [&](const std::string& shown) {
    return door.WaitFor([&] { return s.Row(6).find("Form: " + shown) != std::string::npos; });
  };
  ASSERT_TRUE(counter("1/3")) << s.Text();
  struct ViewerKey {
    const char* keys;
    std::string bytes;
    std::string counter;
  };
  for (const ViewerKey& k : std::vector<ViewerKey>{{"End, then Next", "\x1b[4~n", "2/3"},
                                                   {"End (xterm), then Next", "\x1b[Fn", "3/3"},
                                                   {"Home, then Prev", "\x1b[1~p", "2/3"},
                                                   {"Home (xterm), then Prev", "\x1b[Hp", "1/3"},
                                                   {"Page Up, Delete, F1, F6, then Next", "\x1b[5~\x1b[3~\x1bOP\x1b[17~n",
                                                    "2/3"}}) {
    door.SendCaller(k.bytes);
    ASSERT_TRUE(counter(k.counter)) << k.keys << "\n" << s.Text();
  }
  door.SendCaller("\x1b[6~");
  ASSERT_TRUE(door.WaitFor([&] { return s.Contains(kMenuEnd) && !s.Contains("System Information"); }))
      << "Page Down leaves the viewer\n" << s.Text();

  door.SendCaller("q");
  EXPECT_EQ(door.WaitExit(10s), std::optional<int>(0));
}

// In the sysop chat a caller's arrow key is one key and no character: the chat goes on (it used
// to end on the Esc, and the A opened the add form); a lone Esc still ends it.
TEST(CallerKeysE2eTest, ArrowKeysStayInTheChatAndALoneEscEndsIt) {
  e2e::TempDir dir;
  e2e::WriteCall(dir, "60", /*door32=*/true);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  const e2e::Screen& s = door.caller();
  ASSERT_TRUE(door.WaitCaller(kMenuEnd, 15s)) << s.Text() << door.Stderr();
  door.SendConsoleKey(e2e::FunctionKey(6));
  ASSERT_TRUE(door.WaitFor([&] { return s.Row(13).find("Esc = Exit") != std::string::npos; })) << s.Text();

  door.SendCaller("\x1b[Ahi\x1bOB\x1b[6~\x1b[D there");
  ASSERT_TRUE(door.WaitFor([&] { return s.Row(2) == "hi there"; })) << s.Text();
  EXPECT_NE(s.Row(13).find("Esc = Exit"), std::string::npos) << "still in the chat\n" << s.Text();

  door.SendCaller("\x1b");
  ASSERT_TRUE(door.WaitFor([&] { return s.Contains(kMenuEnd) && door.console().Contains(kMenuEnd); })) << s.Text();
  EXPECT_FALSE(s.Contains("System Information")) << s.Text();
  door.SendCaller("q");
  EXPECT_EQ(door.WaitExit(10s), std::optional<int>(0));
}

}  // namespace
}  // namespace brelk
