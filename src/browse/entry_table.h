// What the condensed listing, the text search and the viewer share: the one-line table layout of
// an entry, the page frame around it, the record counter of the form, and reading an entry that
// another node may have removed since its number was noted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "database/bbs_entry.h"
#include "screens/screen_context.h"
#include "terminal/redraw_input.h"

namespace brelk {

// The table's column heading, row 1 of a page.
inline constexpr std::string_view kTableHeading =
    "Rec  BBS Name                        Node1 Phone           Baud   Flags";
// First and last table rows of a page: 17 lines.
inline constexpr int kTableFirstRow = 3;
inline constexpr int kTableRows = 17;

// The entry's table line (74 visible columns): its record number zero-padded to 3 digits (more
// when larger), the name padded or cut to 30, the node 1 phone as stored, the speed's last 5
// characters right-aligned, the flag letters; two blanks between, each field in its colour
// (sequences from the caller's ANSI table, so a plain caller gets none). Zero bytes of
// never-written text go out as blanks, other control bytes as "?".
std::string TableLine(const Terminal& terminal, std::int32_t recordNumber, const BbsEntry& entry);

// Clears the screen (header without title lines) and draws the heading, the two rules and the
// flag legend of a table page.
void DrawTablePage(ScreenContext& ctx);

// Record r of BRELK.DAT, read whole from the file as it is now (label "Get BBS"); nothing when
// the record no longer exists (another node's kill shortened the file).
std::optional<BbsEntry> LoadEntryIfPresent(BbsDataFile& data, std::int32_t r);

// position + "/" + count, padded on the right to 8 columns, in bright white at `at`.
void PrintCounter(Terminal& terminal, std::int32_t position, std::int32_t count, Pos at);

// An erase-to-end-of-line sequence at column 1 of row, in bright white on black.
void EraseRow(Terminal& terminal, int row);

// Where a record-number prompt ("Enter The Record Number To View:") stands, and its habits.
struct RecordPromptPlace {
  int promptCol;             // the prompt's column; the answer is typed at column 34
  int row;
  Pos counterAt;             // the form's counter once a record is shown
  bool eraseBeforeRefusal;   // "No Such Record!" on a freshly erased row
};
// Asks for a record number of BRELK.DAT until one names a record, which is then shown on the
// single-entry form with its counter until the caller presses Enter (answers true); an answer of
// 0 (or none) answers false at once. Another number gives "No Such Record!" for 3 seconds.
// drawPage draws the table page the prompt stands on again, for a redraw request at the prompt;
// the form redraws itself.
bool ViewRecordByNumber(ScreenContext& ctx, const RecordPromptPlace& place, const ScreenRedraw& drawPage);

// Characters a record-number prompt takes: 3, or enough for the largest number of a list of
// count entries, so every record number shown can be typed.
int RecordNumberLength(std::int32_t count);

}  // namespace brelk
