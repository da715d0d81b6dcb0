// The table line, the table page's frame and the small pieces the browsing screens share.
#include "browse/entry_table.h"


#include "browse/list_file.h"
#include "screens/form_engine.h"
#include "screens/menu_engine.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {

constexpr std::string_view kTableLegend =
    "Flags:  Call|B|ack    |F|ree    |V|.SysOp    |R|IP    V.|3|2    |H|ST    |Z|yxel    V.3|4|";
constexpr int kRuleWidth = 76;

}  // namespace

std::string TableLine(const Terminal& terminal, std::int32_t recordNumber, const BbsEntry& entry) {
  const std::string red = terminal.ColourSequence(PcColour::kLightRed, PcColour::kBlack);
  const std::string white = terminal.ColourSequence(PcColour::kBrightWhite, PcColour::kBlack);
  const std::string magenta = terminal.ColourSequence(PcColour::kLightMagenta, PcColour::kBlack);
  const std::string green = terminal.ColourSequence(PcColour::kLightGreen, PcColour::kBlack);
  std::string line;
  line.reserve(128);
  line += red;
  line += ZeroPad(recordNumber, 3);
  line += "  ";
  AppendEntryFields(line, EntryFieldColours{white, magenta, green, red}, entry.bbsName, entry.node1Phone,
                    entry.maxBaud, entry.flags);
  return line;
}

void DrawTablePage(ScreenContext& ctx) {
  Terminal& t = ctx.terminal;
  ctx.clearer.ClearScreenWithHeader(false);
  ColourPrintAt(t, kTableHeading, Pos{1, 1}, PcColour::kYellow, PcColour::kBlack);
  const std::string rule(kRuleWidth, static_cast<char>(205));
  ColourPrintAt(t, rule, Pos{1, 2}, PcColour::kDarkGrey, PcColour::kBlack);
  ColourPrintAt(t, rule, Pos{1, 20}, PcColour::kDarkGrey, PcColour::kBlack);
  ColourPrintAt(t, kTableLegend, Pos{1, 21}, PcColour::kLightBlue, PcColour::kBlack);
}

std::optional<BbsEntry> LoadEntryIfPresent(BbsDataFile& data, std::int32_t r) {
  try {
    // GetBBS measures and reads through one open file, so the record is whole and from one
    // version of BRELK.DAT even while a kill renames a new file into place.
    return data.GetBBS(r);
  } catch (const RunTimeError& e) {
    if (e.number() == err::kBadRecordNumber || e.number() == err::kInputPastEnd) return std::nullopt;
    throw;
  }
}

void PrintCounter(Terminal& terminal, std::int32_t position, std::int32_t count, Pos at) {
  std::string text = std::to_string(position) + "/" + std::to_string(count);
  if (text.size() < 8) text.resize(8, ' ');
  ColourPrintAt(terminal, text, at, PcColour::kBrightWhite, PcColour::kBlack);
}

void EraseRow(Terminal& terminal, int row) {
  ColourPrintAt(terminal, terminal.Ansi().ansiClearEol, Pos{1, row}, PcColour::kBrightWhite, PcColour::kBlack);
}

int RecordNumberLength(std::int32_t count) {
  return std::max(3, static_cast<int>(std::to_string(std::max<std::int32_t>(count, 0)).size()));
}

bool ViewRecordByNumber(ScreenContext& ctx, const RecordPromptPlace& place, const ScreenRedraw& drawPage) {
  Terminal& t = ctx.terminal;
  auto drawPrompt = [&] {
    EraseRow(t, place.row);
    ColourPrintAt(t, "Enter The Record Number To View:", Pos{place.promptCol, place.row}, PcColour::kYellow,
                  PcColour::kBlack);
  };
  for (;;) {
    drawPrompt();
    const std::int32_t count = ctx.data.CountEntries();
    std::string answer;
    FieldExit exit{};
    EditFieldRedrawing(ctx.keys, "", answer, RecordNumberLength(count), Pos{34, place.row}, PcColour::kBrightWhite,
                       exit, [&] {
                         drawPage();
                         drawPrompt();
                       });
    const std::int32_t r = NumericValue(answer);
    if (r == 0) return false;
    const std::optional<BbsEntry> entry = r > 0 ? LoadEntryIfPresent(ctx.data, r) : std::nullopt;
    if (!entry) {
      if (place.eraseBeforeRefusal) EraseRow(t, place.row);
      ColourPrintAt(t, "No Such Record!", Pos{40, place.row}, PcColour::kLightRed, PcColour::kBlack);
      t.Pause(TicksForSeconds(3));
      continue;
    }
    const ScreenRedraw drawForm = [&] {
      ShowForm(ctx, FormMode::kShow);
      PrintCounter(t, r, std::max(count, r), place.counterAt);
      FillForm(ctx, *entry);
    };
    drawForm();
    PausePrompt(ctx.keys, drawForm);
    return true;
  }
}

}  // namespace brelk
