// The real brelk on a console call: every screen a sysop chat can open over is drawn again whole
// on both sides once the chat ends. Each case opens its screen, chats (both sides type), ends
// the chat, and holds the caller's screen, cell by cell, against the one before the chat, and the
// console against the same text with the status bar under it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "support/door_files.h"
#include "support/e2e_harness.h"

namespace brelk {
namespace {

using namespace std::chrono_literals;

// How ClearScreenWithHeader begins for an ANSI caller, as the chat's own drawing does.
constexpr std::string_view kClear = "\x1b[0m\x1b[0m\x1b[2J";

struct ScreenCase {
  const char* name;
  std::string keys;                                  // from the main menu, as the caller types them
  std::function<bool(const e2e::Screen&)> ready;     // the caller's screen is there
  bool emptyList = false;
};

std::function<bool(const e2e::Screen&)> RowHas(int row, std::string text) {
  return [=](const e2e::Screen& s) { return s.Row(row).find(text) != std::string::npos; };
}

// A menu's box is there once its bottom shadow is: the pointer comes after it, and a key the
// door reads from here on is this menu's.
std::function<bool(const e2e::Screen&)> ShadowOn(int row, int col) {
  return [=](const e2e::Screen& s) {
    std::string shade;
    for (int i = 0; i < 33; ++i) shade += "\u2591";
    return s.Row(row).find(shade) == static_cast<std::size_t>(col - 1);  // blanks before it
  };
}

std::function<bool(const e2e::Screen&)> Both(std::function<bool(const e2e::Screen&)> a,
                                             std::function<bool(const e2e::Screen&)> b) {
  return [=](const e2e::Screen& s) { return a(s) && b(s); };
}

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

BbsEntry Listed(std::int16_t id, std::string name, std::string owner) {
  BbsEntry e;
  ClearEntry(e, owner);
  e.entryId = id;
  e.updated = 35424;
  e.bbsName = std::move(name);
  e.location = "Portland, OR";
  e.sysop = "Pat Sysop";
  e.software = "Wildcat! 4";
  e.node1Phone = "503-555-" + std::to_string(1000 + id);
  e.maxBaud = 28800;
  return e;
}

// Seventeen of the caller's own entries (a full page of search results) and one of someone
// else's, which the caller may not change.
void WriteDoor(const e2e::TempDir& dir, bool emptyList) {
  ProgramSettings settings = e2e::BoardSettings("Harbor Light BBS", "DOOR32.SYS");
  settings.sysopAlias = "Sam Sysop";
  settings.sysopSecLevel = 100;
  NodeSettings node;
  node.comPort = 1;
  e2e::WriteSettingsFiles(dir, settings, node);
  dir.Write("DOOR32.SYS", e2e::Door32("Harbor Light BBS", "Mary Ann"));
  std::vector<BbsEntry> entries;
  if (!emptyList) {
    for (std::int16_t id = 1; id <= 17; ++id)
      entries.push_back(Listed(id, "Harbor Light " + std::string(id < 10 ? "0" : "") + std::to_string(id), "Mary Ann"));
    entries.push_back(Listed(18, "Other Board", "Some Body"));
  }
  e2e::WriteList(dir, entries);
}

// The caller's screen as it looks: every cell's glyph, its colours (a blank's background only)
// and the cursor.
std::string Looks(const e2e::Screen& s) {
  std::string out;
  for (int row = 1; row <= s.rows(); ++row) {
    for (int col = 1; col <= s.cols(); ++col) {
      const e2e::ScreenCell cell = s.At(col, row);
      const std::uint8_t attr = cell.PcAttribute();
      out += cell.text;
      out += static_cast<char>(cell.text == " " ? attr & 0x70 : attr);
    }
  }
  return out + " cursor " + std::to_string(s.CursorCol()) + "," + std::to_string(s.CursorRow());
}

// The caller's CP437 stream as a BBS terminal shows it: the control bytes the door never means
// as controls (the menu's pointer is byte 16) drawn as their PC glyphs, the rest as UTF-8.
std::string AsBbsTerminalShows(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == 27 || b == 13 || b == 10 || b == 8 || b == 7 || b == 12) out += c;
    else out += cp437::ToUtf8(std::string_view(&c, 1), false);
  }
  return out;
}

// The caller's stream up to the n-th chat (1 or 2), rendered on a UTF-8 screen: the screen the
// chat opened over.
bool RenderBeforeChat(const std::string& bytes, int n, e2e::Screen& screen) {
  std::size_t began = std::string::npos;
  for (int k = 0; k < n; ++k) {
    began = bytes.find("Chat Began:", began == std::string::npos ? 0 : began + 1);
    if (began == std::string::npos) return false;
  }
  const std::size_t start = bytes.rfind(kClear, began);
  if (start == std::string::npos) return false;
  screen.Feed(AsBbsTerminalShows(std::string_view(bytes).substr(0, start)));
  return true;
}

class ScreensAfterChatE2eTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreensAfterChatE2eTest, TheScreenComesBackWholeOnBothSides) {
  const ScreenCase& c = GetParam();
  e2e::TempDir dir;
  WriteDoor(dir, c.emptyList);
  e2e::DoorOptions options;
  options.args = {"1"};
  options.caller = e2e::CallerLine::kSocket;
  options.console = true;
  e2e::Door door(dir, options);
  // The unanswered RIP probe costs three seconds before the menu.
  ASSERT_TRUE(door.WaitFor([&] { return ShadowOn(19, 22)(door.caller()); }, 15s)) << door.caller().Text();
  door.SendCaller(c.keys);
  ASSERT_TRUE(door.WaitFor([&] { return c.ready(door.caller()); }, 10s)) << door.caller().Text();

  auto chatOpen = [&] {
    return door.WaitFor([&] {
      return door.caller().Row(13).find("Esc = Exit") != std::string::npos &&
             door.console().Row(13).find("Esc = Exit") != std::string::npos;
    }, 10s);
  };
  door.SendConsoleKey(e2e::FunctionKey(6));
  ASSERT_TRUE(chatOpen()) << door.caller().Text();
  e2e::Screen before(80, 25, false);
  ASSERT_TRUE(RenderBeforeChat(door.CallerBytes(), 1, before));
  ASSERT_TRUE(c.ready(before)) << before.Text();

  door.SendConsole("hello from the sysop");
  door.SendCaller("hi from the caller");
  ASSERT_TRUE(door.WaitFor([&] {
    return door.caller().Row(14) == "hello from the sysop" && door.caller().Row(2) == "hi from the caller" &&
           door.console().Row(14) == "hello from the sysop" && door.console().Row(2) == "hi from the caller";
  }, 10s)) << door.caller().Text();
  door.SendCaller("\x1b");

  // The local screen: the same rows as the caller had, with the status bar under them.
  ASSERT_TRUE(door.WaitFor([&] {
    for (int row = 1; row <= 23; ++row)
      if (door.console().Row(row) != before.Row(row)) return false;
    return door.console().Row(24).find("(F1) Boot User") != std::string::npos &&
           door.console().Row(25).find("Time:") != std::string::npos;
  }, 10s)) << "before the chat:\n" << before.Text() << "\nthe console now:\n" << door.console().Text();

  // The caller's: everything sent up to the next chat, which can open only once the screen is
  // waiting for a key again.
  door.SendConsoleKey(e2e::FunctionKey(6));
  ASSERT_TRUE(door.WaitFor([&] {
    const std::string& bytes = door.CallerBytes();
    return bytes.find("Chat Began:", bytes.find("Chat Began:") + 1) != std::string::npos &&
           door.caller().Row(13).find("Esc = Exit") != std::string::npos;
  }, 10s)) << door.caller().Text();
  e2e::Screen after(80, 25, false);
  ASSERT_TRUE(RenderBeforeChat(door.CallerBytes(), 2, after));
  EXPECT_EQ(Looks(after), Looks(before)) << "before the chat:\n" << before.Text() << "\nafter it:\n" << after.Text();
}

const ScreenCase kScreens[] = {
    {"MainMenu", "", ShadowOn(19, 22)},
    {"SortOptions", "v", ShadowOn(21, 42)},
    {"Viewer", "v\r", Both(RowHas(6, "1/18"), RowHas(8, "By: Mary Ann"))},
    {"ViewerJumpPrompt", "v\rj1", RowHas(21, "Jump To Which Entry (1-18) :1")},
    {"Listing", "b\r", RowHas(22, "(Q)uit")},
    {"ListingZoomPrompt", "b\rz1", RowHas(22, "To View: 1")},
    {"ZoomedEntryPause", "b\rz1\r", RowHas(23, "Press [ENTER] to Continue")},
    {"EmptyListingPause", "b\r", Both(RowHas(13, "There are no entries"), RowHas(23, "Press [ENTER]")), true},
    {"SearchPrompt", "sHar", RowHas(2, "search for:Har")},
    {"SearchPageFull", "sHarbor\r", RowHas(23, "(N)ext Page")},
    {"SearchEndOfList", "sOther\r", RowHas(23, "in Detail")},
    {"SearchViewPrompt", "sOther\rv1", RowHas(23, "To View:1")},
    {"LookupPrompt", "eHar", RowHas(5, "Search Text:Har")},
    {"LookupOffer", "eHarbor Light 02\r", RowHas(7, "Do you mean Harbor Light 02? (Yes, No, Abort)")},
    {"LookupRefusalPause", "eOther\ry", Both(RowHas(9, "Sorry"), RowHas(23, "Press [ENTER]"))},
    {"KillQuestion", "kHarbor Light 03\ry", RowHas(15, "Are You SURE You Want To Delete This?")},
    {"EntryForm", "aNew B", Both(RowHas(6, ":New B"), RowHas(21, "The name of the system"))},
    {"SaveQuestion", "aNew\rThere\rSysop\rSoft\r555-9999\r\r\r9600\x1a", RowHas(21, "Save This Entry (Y/N)?")},
};

INSTANTIATE_TEST_SUITE_P(Screens, ScreensAfterChatE2eTest, ::testing::ValuesIn(kScreens),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace brelk
