// The real brelk through a whole call as a BBS starts it: a plain caller refusing the ANSI
// question, an ANSI caller moving through the main menu and quitting (on a pseudo-terminal with
// option S, and on a DOOR32.SYS socket with the sysop's console), RIP callers with scene files,
// and the demo directory's local call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_codec.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using e2e::Bytes;
using e2e::Lines;
using namespace std::chrono_literals;

constexpr const char* kBoard = "Harbor Light BBS";
constexpr std::string_view kRipQuery = "\x1b[!";
constexpr std::string_view kRipFooter = "\r\n!|Y02000400|c0A\r\n!|@0080Vantrell v1.30\r\n!|#|#|#\r\n";
constexpr std::string_view kRipReset = "\r\n!|*|1K|#|#|#\r\n";

std::size_t Count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

// Settings for one node whose drop file lies in the door directory.
void WriteSettings(const e2e::TempDir& dir, const std::string& dropFileName) {
  e2e::WriteSettingsFiles(dir, e2e::BoardSettings(kBoard, dropFileName));
}

void WriteDorinfo(const e2e::TempDir& dir, const std::string& graphics) {
  WriteSettings(dir, "DORINFO#.DEF");
  dir.Write("DORINFO1.DEF", e2e::Dorinfo({.board = "HARBOR LIGHT BBS", .graphics = graphics}));
}

e2e::DoorOptions OnPty() {
  e2e::DoorOptions options;
  options.args = {"1/S"};
  return options;
}

// Colours as the PC attribute byte: background << 4 | foreground.
constexpr std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>(bg << 4 | fg); }

TEST(CallFlowE2eTest, PlainCallerAnsweringNoReturnsAtOnce) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "0");
  e2e::Door door(dir, OnPty());
  ASSERT_TRUE(door.WaitCaller("(Y)es  or  (N)o", 10s)) << door.caller().Text();
  EXPECT_TRUE(door.caller().Contains("This door *REQUIRES* ANSI graphics compatability!"));
  EXPECT_TRUE(door.caller().Contains("do not have ANSI, are you sure you want to continue?"));
  door.SendCaller("n");
  const std::optional<int> code = door.WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  const std::string& bytes = door.CallerBytes();
  EXPECT_EQ(bytes.find(kRipQuery), std::string::npos);
  EXPECT_EQ(bytes.find("Good Bye"), std::string::npos);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "a plain caller gets no escape codes";
}

TEST(CallFlowE2eTest, AnsiCallerMovesThroughTheMenuAndQuits) {
  e2e::TempDir dir;
  WriteDorinfo(dir, "1");
  e2e::Door door(dir, OnPty());
  // The RIP probe goes unanswered (2 seconds, then a 1-second pause) before the menu.
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text();
  // Its shadow and pointer come after its text.
  ASSERT_TRUE(door.WaitFor([&] { return door.CallerBytes().ends_with(e2e::MainMenuDrawn()); })) << door.caller().Text();
  EXPECT_EQ(door.CallerBytes().find("REQUIRES"), std::string::npos);
  EXPECT_NE(door.CallerBytes().find(kRipQuery), std::string::npos);

  const e2e::Screen& s = door.caller();
  EXPECT_EQ(s.Row(1), "Vantrell v1.30");
  // The box from column 23 on rows 5 to 18, its shadow in column 22 and on row 19.
  EXPECT_EQ(s.At(23, 5).text, "\u2580");
  EXPECT_EQ(s.At(23, 5).PcAttribute(), Attr(11, 1));
  EXPECT_EQ(s.At(55, 5).text, "\u2580");
  EXPECT_NE(s.Row(6).find("Main Menu"), std::string::npos);
  EXPECT_EQ(s.At(23, 7).text, "\u2550");
  EXPECT_NE(s.Row(8).find("^C=Cursor  ^R=Redraw"), std::string::npos);
  EXPECT_EQ(s.At(25, 9).text, "A");
  EXPECT_EQ(s.At(25, 9).PcAttribute(), Attr(12, 1));
  EXPECT_EQ(s.At(26, 9).PcAttribute(), Attr(15, 1));
  EXPECT_NE(s.Row(9).find("Add a BBS to the Database"), std::string::npos);
  EXPECT_EQ(s.At(25, 12).text, "\u2500");  // the first separator
  EXPECT_NE(s.Row(17).find("Quit back to the BBS"), std::string::npos);
  EXPECT_EQ(s.At(22, 6).text, "\u2591");
  EXPECT_EQ(s.At(22, 6).PcAttribute(), Attr(8, 0));
  EXPECT_EQ(s.At(22, 19).text, "\u2591");
  EXPECT_EQ(s.At(54, 19).text, "\u2591");
  EXPECT_EQ(s.At(55, 19).text, " ");

  // The pointer's first shape is a control glyph that a caller's terminal does not draw; Ctrl-C
  // turns it into a double angle quote.
  auto pointerOn = [&](int row) {
    return [&s, row] {
      for (int r = 9; r <= 17; ++r)
        if ((s.At(24, r).text == "\u00bb") != (r == row)) return false;
      return true;
    };
  };
  door.SendCaller("\x03");
  ASSERT_TRUE(door.WaitFor(pointerOn(9))) << s.Text();
  door.SendCaller("\x1b[B\x1b[B\x1b[B");  // 1 -> 2 -> 3 -> 5, over the separator
  ASSERT_TRUE(door.WaitFor(pointerOn(13))) << s.Text();
  door.SendCaller("8");
  ASSERT_TRUE(door.WaitFor(pointerOn(11))) << s.Text();

  door.SendCaller("q");
  ASSERT_TRUE(door.WaitCaller("Now returning you to Harbor Light BBS.", 5s)) << s.Text();
  const std::string goodBye = "Good Bye Mary Ann.  Thanx for using Vantrell.";
  const std::size_t at = s.Row(12).find(goodBye);
  ASSERT_NE(at, std::string::npos) << s.Row(12);
  EXPECT_EQ(at + 1, 40 - goodBye.size() / 2);
  EXPECT_EQ(s.At(static_cast<int>(at) + 10, 12).PcAttribute(), Attr(10, 0));  // "Mary Ann"
  const std::optional<int> code = door.WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

TEST(CallFlowE2eTest, Door32CallerSeesWhatTheSysopSees) {
  e2e::TempDir dir;
  WriteSettings(dir, "DOOR32.SYS");
  dir.Write("DOOR32.SYS", Lines({"2", std::to_string(e2e::kCallerDescriptor), "38400", kBoard, "7", "Mary Ann",
                                 "Mary Ann", "50", "60", "1", "1"}));
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  ASSERT_TRUE(door.WaitCaller("Quit back to the BBS", 10s)) << door.caller().Text();
  ASSERT_TRUE(door.WaitConsole("Quit back to the BBS", 5s)) << door.console().Text();

  door.SendCaller("\x03\x1b[B");
  const e2e::Screen& caller = door.caller();
  const e2e::Screen& console = door.console();
  // The same 23 rows on both sides once the pointer has moved on both.
  auto same = [&] {
    if (caller.At(24, 10).text != "\u00bb" || console.At(24, 10).text != "\u00bb") return false;
    for (int row = 1; row <= 23; ++row)
      if (caller.Row(row) != console.Row(row)) return false;
    return true;
  };
  ASSERT_TRUE(door.WaitFor(same)) << "caller:\n" << caller.Text() << "\nconsole:\n" << console.Text();
  ASSERT_TRUE(door.WaitFor([&] { return console.Row(25).find("Mary Ann") != std::string::npos; })) << console.Text();
  // Colours of the drawn cells (a blank's foreground is the presenter's to choose).
  for (int col = 22; col <= 56; ++col) {
    if (caller.At(col, 9).text == " ") continue;
    EXPECT_EQ(caller.At(col, 9).PcAttribute(), console.At(col, 9).PcAttribute()) << col;
  }
  // The status bar is the sysop's alone.
  EXPECT_TRUE(console.Contains("Boot User"));
  EXPECT_FALSE(caller.Contains("Boot User"));

  door.SendCaller("Q");
  ASSERT_TRUE(door.WaitCaller("Now returning you to Harbor Light BBS.", 5s)) << caller.Text();
  const std::optional<int> code = door.WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

class RipE2eTest : public ::testing::Test {
 protected:
  void WriteScenes() {
    dir.Write("QOVMAIN.RIP", "!|1K|*\n!|c0F|L00002020\n");
    dir.Write("QOVPRE.RIP", "!|e|PRE\r\n");
  }
  bool WaitBytes(std::string_view text, std::size_t count = 1) {
    return door->WaitFor([&] { return Count(door->CallerBytes(), text) >= count; }, 10s);
  }
  const std::string mainScene = std::string("!|1K|*\r\n!|c0F|L00002020\r\n") + std::string(kRipFooter);

  // Menu keys, then quit: each key that chooses nothing sends the scene again.
  void ChooseAndQuit() {
    door->SendCaller("x");
    ASSERT_TRUE(WaitBytes(mainScene, 2)) << door->CallerBytes();
    door->SendCaller("q");
    ASSERT_TRUE(WaitBytes("Now returning you to ")) << door->CallerBytes();
    const std::optional<int> code = door->WaitExit(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    const std::string& bytes = door->CallerBytes();
    const std::size_t pre = bytes.find("!|e|PRE\r\n" + std::string(kRipFooter));
    ASSERT_NE(pre, std::string::npos) << bytes.substr(bytes.size() > 600 ? bytes.size() - 600 : 0);
    const std::size_t goodBye = bytes.find("Good Bye");
    ASSERT_NE(goodBye, std::string::npos);
    EXPECT_GT(goodBye, pre);
    EXPECT_EQ(Count(bytes, mainScene), 2u);
  }

  e2e::TempDir dir;
  std::unique_ptr<e2e::Door> door;
};

TEST_F(RipE2eTest, AnsweringTheProbeGivesRipMenus) {
  WriteDorinfo(dir, "1");
  WriteScenes();
  door = std::make_unique<e2e::Door>(dir, OnPty());
  ASSERT_TRUE(WaitBytes(kRipQuery)) << door->CallerBytes();
  door->SendCaller("RIPSCRIP015400");
  ASSERT_TRUE(WaitBytes(mainScene)) << door->CallerBytes();
  const std::string& bytes = door->CallerBytes();
  const std::size_t query = bytes.find(kRipQuery);
  const std::size_t reset = bytes.find(kRipReset, query);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_LT(reset, bytes.find(mainScene));
  // A RIP caller's menu is the scene: the text menu is never drawn.
  EXPECT_EQ(bytes.find("Add a BBS to the Database"), std::string::npos);
  ChooseAndQuit();
}

TEST_F(RipE2eTest, DoorSysRipIsNotProbed) {
  WriteSettings(dir, "DOOR.SYS");
  dir.Write("DOOR.SYS", Lines({"COM1:", "19200", "8", "1", "19200", "Y", "Y", "Y", "Y", "MARY ANN", "TOWN",
                               "555-555-0100", "555-555-0101", "x", "50", "3", "12/01/96", "3600", "60", "RIP"}));
  WriteScenes();
  door = std::make_unique<e2e::Door>(dir, OnPty());
  ASSERT_TRUE(WaitBytes(mainScene)) << door->CallerBytes();
  EXPECT_EQ(door->CallerBytes().find(kRipQuery), std::string::npos);
  EXPECT_NE(door->CallerBytes().find(kRipReset), std::string::npos);
  ChooseAndQuit();
}

// demo/make_demo.py of this source tree: from BRELK_SOURCE_DIR when set, else found from this
// file's own path (tests/e2e/ of the tree).
std::string DemoScript() {
  if (const char* source = std::getenv("BRELK_SOURCE_DIR"); source && *source)
    return std::string(source) + "/demo/make_demo.py";
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "demo" / "make_demo.py").string();
}

TEST(DemoE2eTest, TheDemoDirectoryShowsTheMainMenu) {
  e2e::TempDir dir;
  const std::string command = "python3 '" + DemoScript() + "' '" + dir.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ(dir.Read("BRELK.DAT").size(), 12u * 481u);
  ASSERT_EQ(dir.Read("QOVCFG.DAT").size(), 540u);
  ASSERT_EQ(dir.Read("QOVNODE.DAT").size(), 158u);

  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kNone;
  options.console = true;
  e2e::Door door(dir, options);
  const e2e::Screen& console = door.console();
  // The sysop's console shows the menu over the status bar of a local call.
  auto menuShown = [&] {
    return console.Contains("Add a BBS to the Database") && console.Contains("Quit back to the BBS") &&
           console.Contains("Local Mode") && console.Row(25).find("Demo Caller") != std::string::npos;
  };
  ASSERT_TRUE(door.WaitFor(menuShown, 10s)) << console.Text() << door.Stderr();
  EXPECT_FALSE(console.Contains("REQUIRES"));
  door.SendConsole("q");
  const std::optional<int> code = door.WaitExit(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace brelk
