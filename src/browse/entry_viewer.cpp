// The viewer's loop. The order is read once from the chosen index file, keeping only numbers
// that name a record; an entry another node removed meanwhile is dropped from the order and the
// caller goes on browsing the rest.
#include "browse/entry_viewer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "browse/entry_table.h"
#include "browse/sort_menu.h"
#include "database/index_files.h"
#include "screens/form_engine.h"
#include "terminal/display_helpers.h"
#include "terminal/redraw_input.h"

namespace brelk {

namespace {

constexpr Pos kCounterAt{59, 6};
constexpr int kJumpRow = 21;

void NoEntries(ScreenContext& ctx) {
  ctx.clearer.ClearScreenWithHeader(true);
  ColourPrintAt(ctx.terminal, "There are no entries in the database!", Pos{0, 13}, PcColour::kLightRed,
                PcColour::kBlack);
  ctx.terminal.Pause(TicksForSeconds(3));
}

// The jump prompt: a position 1 .. count, or the old one for anything else. drawForm draws the
// viewer's screen under the prompt again.
std::int32_t Jump(ScreenContext& ctx, std::int32_t position, std::int32_t count, const ScreenRedraw& drawForm) {
  ctx.state.procedureLabel = "Goto BBS";
  std::string answer;
  FieldExit exit{};
  EditFieldRedrawing(ctx.keys, "Jump To Which Entry (1-" + std::to_string(count) + ") :", answer,
                     RecordNumberLength(count), Pos{1, kJumpRow}, PcColour::kLightRed, exit, drawForm);
  const std::int32_t number = NumericValue(answer);
  EraseRow(ctx.terminal, kJumpRow);
  return number >= 1 && number <= count ? number : position;
}

}  // namespace

std::int32_t ViewerPosition(std::int32_t position, int key, std::int32_t count) {
  switch (key) {
    case 'N': return position < count ? position + 1 : position;
    case 'P': return position > 1 ? position - 1 : position;
    case 'F': return 1;
    case 'L': return count;
    default: return position;
  }
}

void ViewEntries(ScreenContext& ctx) {
  if (ctx.data.CountEntries() == 0) {
    NoEntries(ctx);
    return;
  }
  const SortChoice choice = SortOptionsMenu(ctx);
  if (choice == SortChoice::kReturn) return;
  // Counted again: the menu may have waited while another node changed the list.
  std::vector<std::int16_t> order = LoadIndex(ctx.data.files(), SortIndexFileName(choice), ctx.data.CountEntries());

  std::int32_t position = 1;
  bool drawForm = true;
  for (;;) {
    if (order.empty()) {
      NoEntries(ctx);
      return;
    }
    const auto count = static_cast<std::int32_t>(order.size());
    position = std::clamp(position, 1, count);
    const std::optional<BbsEntry> entry =
        LoadEntryIfPresent(ctx.data, order[static_cast<std::size_t>(position - 1)]);
    if (!entry) {
      // Another node's kill shortened BRELK.DAT: every number past its end goes.
      // A number that still looks valid but could not be read is dropped by itself, so the
      // loop always moves on.
      const std::int64_t now = ctx.data.RecordCount();
      if (std::erase_if(order, [now](std::int16_t r) { return r > now; }) == 0)
        order.erase(order.begin() + (position - 1));
      continue;
    }
    if (drawForm) {
      ShowForm(ctx, FormMode::kFull);
      drawForm = false;
    }
    PrintCounter(ctx.terminal, position, count, kCounterAt);
    FillForm(ctx, *entry);

    int k = ctx.keys.GetKey(KeyCase::kUpper);
    // 18, a redraw request (Ctrl-R, or the key reader after a sysop chat over the viewer), is R:
    // the chat leaves only the header, and the labels must come back with the values.
    if (k == key::kCtrlR) k = 'R';
    else if (k < 0) k = -k;  // an extended key acts as the character of its scan code
    if (k == 'Q') return;
    if (k == 'R') {
      drawForm = true;
    } else if (k == 'J') {
      position = Jump(ctx, position, count, [&] {
        ShowForm(ctx, FormMode::kFull);
        PrintCounter(ctx.terminal, position, count, kCounterAt);
        FillForm(ctx, *entry);
      });
    } else {
      position = ViewerPosition(position, k, count);
    }
  }
}

}  // namespace brelk
