// The listing's passes (a pass reads the count and the index once and ends at a zoom) and pages
// within a pass: a page is drawn only when its top moved or after a zoom. Each line reads its one
// entry; a number another node's kill took away leaves its line empty.
#include "browse/condensed_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "browse/entry_table.h"
#include "browse/sort_menu.h"
#include "database/index_files.h"
#include "screens/form_engine.h"
#include "terminal/display_helpers.h"
#include "terminal/redraw_input.h"
#include "terminal/rip_graphics.h"

namespace brelk {

namespace {

constexpr int kPromptRow = 22;
constexpr Pos kZoomCounterAt{59, 6};
constexpr std::int32_t kStep = 15;

// The key line under the page; a RIP caller has the scene's buttons instead.
void DrawKeyLine(ScreenContext& ctx) {
  if (!ctx.state.caller.rip)
    ColourPrintAt(ctx.terminal, "(^N^)ext   (^P^)rev   (^F^)irst   (^L^)ast   (^Z^)oom   (^Q^)uit",
                  Pos{0, kPromptRow}, PcColour::kYellow, PcColour::kBlack);
}

void DrawPage(ScreenContext& ctx, const std::vector<std::int16_t>& order, std::int32_t top) {
  DrawTablePage(ctx);
  const auto count = static_cast<std::int32_t>(order.size());
  const std::int32_t last = std::min(count, top + kTableRows - 1);
  for (std::int32_t k = top; k <= last; ++k) {
    const std::int16_t r = order[static_cast<std::size_t>(k - 1)];
    if (const std::optional<BbsEntry> entry = LoadEntryIfPresent(ctx.data, r)) {
      ctx.terminal.TerminalGotoXY(Pos{1, k - top + kTableFirstRow});
      ctx.terminal.TerminalWrite(TableLine(ctx.terminal, r, *entry));
    }
  }
  DrawKeyLine(ctx);
}

// The zoom prompt until a record is shown (answers true: the page is to be drawn again) or the
// answer is 0 (false). drawPage draws the page under the prompt again.
bool Zoom(ScreenContext& ctx, const ScreenRedraw& drawPage) {
  if (ViewRecordByNumber(ctx, RecordPromptPlace{1, kPromptRow, kZoomCounterAt, true}, drawPage)) return true;
  // The page stays as it is (no clear, no reads), but the prompt gives way to the key line again:
  // without it the caller is left at a dead prompt with no keys shown.
  EraseRow(ctx.terminal, kPromptRow);
  DrawKeyLine(ctx);
  return false;
}

}  // namespace

std::int32_t ListingTop(std::int32_t top, int key, std::int32_t count) {
  switch (key) {
    case 'N': top += kStep; break;
    case 'P': top -= kStep; break;
    case 'L': top = count - kStep; break;
    case 'F': top = 1; break;
    default: break;
  }
  if (top + kStep > count) top = count - kStep;
  if (top < 1) top = 1;
  return top;
}

void CondensedListing(ScreenContext& ctx) {
  const SortChoice choice = SortOptionsMenu(ctx);
  if (choice == SortChoice::kReturn) return;
  const char* indexFile = SortIndexFileName(choice);

  std::int32_t top = 1;
  std::int32_t drawnTop = 0;
  bool redraw = false;
  for (;;) {  // one pass
    if (ctx.state.caller.rip) SendRipScene(ctx.keys, "COND", ctx.clearer);
    const std::vector<std::int16_t> order = LoadIndex(ctx.data.files(), indexFile, ctx.data.CountEntries());
    if (order.empty()) {
      MessageUntilEnter(ctx.keys, ctx.clearer, "There are no entries in the database.");
      return;
    }
    const auto count = static_cast<std::int32_t>(order.size());
    // The list may have shrunk since the last pass.
    top = ListingTop(top, 0, count);
    // The page as it stands, whole: a RIP caller's scene was sent at the start of the pass.
    const ScreenRedraw drawAgain = [&] {
      if (ctx.state.caller.rip) SendRipScene(ctx.keys, "COND", ctx.clearer);
      DrawPage(ctx, order, top);
    };
    for (;;) {  // pages
      if (top != drawnTop || redraw) {
        redraw = false;
        drawnTop = top;
        DrawPage(ctx, order, top);
      }
      const int k = ctx.keys.GetKey(KeyCase::kUpper);
      if (k == 'Q') return;
      if (k == 'Z') break;
      // A redraw request (Ctrl-R, or the key reader after a sysop chat over the page): the page
      // is drawn again where it stands, as it would be only after a move.
      if (k == key::kCtrlR) drawAgain();
      top = ListingTop(top, k, count);
    }
    if (Zoom(ctx, drawAgain)) redraw = true;
  }
}

}  // namespace brelk
