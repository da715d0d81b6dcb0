// Control bytes another program left in BRELK.DAT's texts, through every screen that shows an
// entry (viewer, listing, search results, the lookup's offer, the edit form): the caller gets no
// control byte but the door's own sequences, and the local screen shows "?" in their cells.
#include "browse/condensed_listing.h"
#include "browse/entry_viewer.h"
#include "browse/text_search.h"
#include "browse_fixture.h"
#include "screens/entry_editing.h"

namespace brelk::browse_test {
namespace {

// The entry's texts as a careless tool might store them: a clear-screen, a bell and a cursor
// report query in the name, a window-title sequence, ENQ, DEL and a zero byte elsewhere.
BbsEntry Planted() {
  BbsEntry e = Named("X\x1b[2J\x07\x1b[6n", std::string("555\0-0100", 9));
  e.location = "\x1b]0;t\x07" "City";
  e.sysop = "Pat\x05";
  e.software = "Soft\x7fware";
  e.enteredBy = "Jane\x1b[5mCaller";
  return e;
}
constexpr char kShownName[] = "X?[2J??[6n";

// The control bytes of a caller's stream that are not the door's own: the door sends CR, LF,
// backspace (rub-out), the sort menu's pointer (16, a CP437 triangle) and ESC only as the start of
// a CSI sequence, and never a terminal query (ESC [ ... n). Each offender is named with its
// offset.
std::string ForeignControls(std::string_view sent) {
  std::string found;
  auto note = [&](std::size_t at, std::string_view what) {
    found += std::to_string(at) + ":" + std::string(what) + " ";
  };
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto b = static_cast<unsigned char>(sent[i]);
    if (b == '\r' || b == '\n' || b == '\b' || b == 16) continue;
    if (b == 0x1b) {
      if (i + 1 >= sent.size() || sent[i + 1] != '[') {
        note(i, "ESC not CSI");
        continue;
      }
      std::size_t end = i + 2;
      while (end < sent.size() && static_cast<unsigned char>(sent[end]) >= 0x20 &&
             static_cast<unsigned char>(sent[end]) <= 0x3f)
        ++end;
      if (end < sent.size() && sent[end] == 'n') note(i, "query");
      i = end;
      continue;
    }
    if (b < 32 || b == 127) note(i, "byte " + std::to_string(b));
  }
  return found;
}

struct Cell {
  int col, row;
  std::string text;
};

struct ScreenCase {
  const char* name;
  std::function<void(ScreenContext&)> screen;
  std::string keys;
  std::vector<Cell> cells;  // where the planted texts stand, as the local screen shows them
};

class StoredControlsTest : public BrowseTest {
 protected:
  StoredControlsTest() {
    // A sysop, who may open anyone's entry; the drop file's name carries a bell too.
    state.caller.userName = "Jane\x07" "Caller";
    state.caller.securityLevel = "100";
    StoreIndexed({Planted()});
  }
};

TEST_F(StoredControlsTest, EveryScreenShowsThemAsQuestionMarks) {
  const std::vector<Cell> form{{15, 6, kShownName}, {15, 7, "?]0;t?City"}, {15, 8, "Pat? "},
                               {15, 9, "Soft?ware"}, {15, 10, "555 -0100"}};
  auto withForm = [&](std::vector<Cell> more) {
    more.insert(more.begin(), form.begin(), form.end());
    return more;
  };
  // Record number, the name padded to 30, the phone with its zero byte as a blank.
  const std::vector<Cell> tableLine{{1, 3, "001  " + std::string(kShownName) + std::string(22, ' ') + "555 -0100"}};
  const ScreenCase cases[] = {
      {"viewer", ViewEntries, "\r", withForm({{59, 8, "Jane?[5mCaller"}})},
      {"listing", CondensedListing, "\r", tableLine},
      {"listing zoom", CondensedListing, "\rz1\r", withForm({{59, 8, "Jane?[5mCaller"}})},
      {"search result", TextSearch, "x\r", tableLine},
      {"lookup offer", [](ScreenContext& c) { EntryEditing(c).EditFoundEntry(); }, "x\r",
       {{1, 7, "Do you mean X?[2J??[6n? (Yes, No, Abort)"}}},
      // The form drawn, then the name opened in the field editor; By: is the editing caller.
      {"edit form", [](ScreenContext& c) { EntryEditing(c).EditFoundEntry(); }, "x\ry",
       withForm({{59, 8, "Jane?Caller"}})},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sent();
    Run(c.screen, c.keys);
    EXPECT_TRUE(exhausted) << "the screen is still up";
    const std::string sent = Sent();
    EXPECT_EQ(ForeignControls(sent), "");
    EXPECT_NE(sent.find(kShownName), std::string::npos);
    for (const Cell& cell : c.cells)
      EXPECT_EQ(Row(cell.row).substr(static_cast<std::size_t>(cell.col - 1), cell.text.size()), cell.text)
          << "row " << cell.row << " col " << cell.col;
  }
  // Nothing stored changed by being shown.
  ASSERT_EQ(StoredEntries().size(), 1u);
  EXPECT_EQ(StoredEntries()[0], screen_test::AsStored(Planted()));
}

}  // namespace
}  // namespace brelk::browse_test
