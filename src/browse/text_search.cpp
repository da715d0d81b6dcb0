// The search's scan and its result pages. The scan works on the record bytes as read, field by
// field into a small buffer, so a list of 32,767 entries costs one pass and no allocation per
// record.
#include "browse/text_search.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "browse/entry_table.h"
#include "core/text.h"
#include "database/bbs_entry.h"
#include "screens/form_engine.h"
#include "terminal/display_helpers.h"
#include "terminal/redraw_input.h"
#include "terminal/rip_graphics.h"

namespace brelk {

namespace {

struct SearchedField {
  std::size_t offset, width;
};
constexpr std::array<SearchedField, 10> kSearchedFields{{
    {entry::kBbsNameOffset, entry::kBbsNameWidth},
    {entry::kLocationOffset, entry::kLocationWidth},
    {entry::kSysopOffset, entry::kSysopWidth},
    {entry::kSoftwareOffset, entry::kSoftwareWidth},
    {entry::kNode1PhoneOffset, entry::kNode1PhoneWidth},
    {entry::kNode2PhoneOffset, entry::kNode2PhoneWidth},
    {entry::kNetAddressOffset, entry::kNetAddressWidth},
    {entry::kComment1Offset, entry::kCommentWidth},
    {entry::kComment2Offset, entry::kCommentWidth},
    {entry::kComment3Offset, entry::kCommentWidth},
}};

// Byte as the comparison sees it: zero as a blank, letters as the searches' capitals
// (UpperForSearch), the rest unchanged.
constexpr std::array<char, 256> kFold = [] {
  std::array<char, 256> fold = kUpperForSearch;
  fold[0] = ' ';
  return fold;
}();

constexpr int kPromptRow = 23;
constexpr Pos kViewCounterAt{60, 6};
constexpr std::int32_t kPageSize = 17;

void Message(ScreenContext& ctx, std::string_view text, PcColour fg) {
  ctx.clearer.ClearScreenWithHeader(true);
  ColourPrintAt(ctx.terminal, text, Pos{0, 13}, fg, PcColour::kBlack);
}

// Draws the page from match `start` (1-based). Answers true when the page filled up before the
// end of the list.
bool DrawResults(ScreenContext& ctx, const std::vector<std::int16_t>& matches, std::int32_t start) {
  DrawTablePage(ctx);
  const auto total = static_cast<std::int32_t>(matches.size());
  for (std::int32_t k = start; k <= total; ++k) {
    const std::int16_t r = matches[static_cast<std::size_t>(k - 1)];
    if (const std::optional<BbsEntry> entry = LoadEntryIfPresent(ctx.data, r)) {
      ctx.terminal.TerminalGotoXY(Pos{1, k - start + kTableFirstRow});
      ctx.terminal.TerminalWrite(TableLine(ctx.terminal, r, *entry));
    }
    if (k % kPageSize == 0) return true;
  }
  return false;
}

// The view prompt: shows the record typed and answers true, or answers false for 0.
bool ViewPrompt(ScreenContext& ctx, const ScreenRedraw& drawPage) {
  return ViewRecordByNumber(ctx, RecordPromptPlace{2, kPromptRow, kViewCounterAt, false}, drawPage);
}

}  // namespace

std::string SearchKey(std::string_view typed) {
  std::string key(typed);
  for (char& c : key) c = kFold[static_cast<unsigned char>(c)];
  return key;
}

namespace {

// The rule as stated: each field cleaned, trimmed and folded, then searched.
bool MatchesTrimmed(codec::Bytes record, std::string_view key) {
  std::array<char, entry::kCommentWidth> folded;
  for (const SearchedField& f : kSearchedFields) {
    const std::uint8_t* bytes = record.data() + f.offset;
    std::size_t begin = 0, end = f.width;
    while (begin < end && kFold[bytes[begin]] == ' ') ++begin;
    while (end > begin && kFold[bytes[end - 1]] == ' ') --end;
    const std::size_t length = end - begin;
    if (length == 0 || length < key.size()) continue;
    for (std::size_t i = 0; i < length; ++i) folded[i] = kFold[bytes[begin + i]];
    if (std::string_view(folded.data(), length).find(key) != std::string_view::npos) return true;
  }
  return false;
}

// The same answer for a key that neither starts nor ends with a blank: such a match cannot reach
// into a field's leading or trailing blanks, so each field is searched as stored, folding only
// the bytes that are compared. The first byte is found with memchr in both letter cases (a
// capital of kFold has one small letter, and zero, folded to a blank, never starts such a key).
bool MatchesAsStored(codec::Bytes record, std::string_view key) {
  const char first = key.front();
  const char other = LowerForSearch(first);
  const std::size_t rest = key.size() - 1;
  for (const SearchedField& f : kSearchedFields) {
    if (f.width < key.size()) continue;
    const char* field = reinterpret_cast<const char*>(record.data()) + f.offset;
    const char* last = field + (f.width - key.size());  // the last place a match can start
    for (const char* at = field; at <= last; ++at) {
      const auto span = static_cast<std::size_t>(last - at) + 1;
      const void* upper = std::memchr(at, first, span);
      const void* lower = other != first ? std::memchr(at, other, span) : nullptr;
      if (upper == nullptr && lower == nullptr) break;
      at = static_cast<const char*>(upper == nullptr ? lower : lower == nullptr || upper < lower ? upper : lower);
      std::size_t j = 0;
      while (j < rest && kFold[static_cast<unsigned char>(at[1 + j])] == key[1 + j]) ++j;
      if (j == rest) return true;
    }
  }
  return false;
}

bool FastPathFits(std::string_view key) { return !key.empty() && key.front() != ' ' && key.back() != ' '; }

}  // namespace

bool RecordMatches(codec::Bytes record, std::string_view key) {
  return FastPathFits(key) ? MatchesAsStored(record, key) : MatchesTrimmed(record, key);
}

std::vector<std::int16_t> FindMatches(BbsDataFile& data, std::string_view typed) {
  const std::string key = SearchKey(typed);
  const bool asStored = FastPathFits(key);
  std::vector<std::int16_t> matches;
  data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
    if (r <= kMaxEntries && (asStored ? MatchesAsStored(rec, key) : MatchesTrimmed(rec, key)))
      matches.push_back(static_cast<std::int16_t>(r));
  });
  return matches;
}

void TextSearch(ScreenContext& ctx) {
  const ScreenRedraw drawPrompt = [&ctx] {
    if (ctx.state.caller.rip) SendRipScene(ctx.keys, "PRE", ctx.clearer);
    ctx.clearer.ClearScreenWithHeader(true);
  };
  drawPrompt();
  std::string text;
  FieldExit exit{};
  EditFieldRedrawing(ctx.keys, "Enter the text you wish to search for:", text, 30, Pos{1, 2}, PcColour::kBrightWhite,
                     exit, drawPrompt);

  Message(ctx, "Searching...", PcColour::kLightGreen);
  ctx.terminal.Flush();
  const std::vector<std::int16_t> matches = FindMatches(ctx.data, text);
  if (matches.empty()) {
    Message(ctx, "No Matches Found!", PcColour::kLightRed);
    ctx.terminal.Pause(TicksForSeconds(3));
    return;
  }

  std::int32_t start = 1;
  // The page from start as it stands, whole: a RIP caller's scene was sent at the start of the
  // pass.
  const ScreenRedraw drawPage = [&] {
    if (ctx.state.caller.rip) SendRipScene(ctx.keys, "LIST", ctx.clearer);
    DrawResults(ctx, matches, start);
  };
  const auto pageFullPrompt = [&ctx] {
    if (!ctx.state.caller.rip)
      ColourPrintAt(ctx.terminal, "(^V^)iew Entry, (^N^)ext Page, or (^E^)xit", Pos{0, kPromptRow},
                    PcColour::kYellow, PcColour::kBlack);
  };
  const auto endOfListPrompt = [&ctx] {
    if (!ctx.state.caller.rip)
      ColourPrintAt(ctx.terminal, "(^V^)iew Entry in Detail or (^E^)xit to Main Menu", Pos{0, kPromptRow},
                    PcColour::kBrightWhite, PcColour::kBlack);
  };
  // A redraw request at either prompt (Ctrl-R, or the key reader after a sysop chat over the
  // page) draws the same page and prompt again: it is no key for the next page or the view.
  for (;;) {  // a pass: the scene, then pages from start
    if (ctx.state.caller.rip) SendRipScene(ctx.keys, "LIST", ctx.clearer);
    bool view = false;
    while (DrawResults(ctx, matches, start)) {
      const int k = GetKeyAtPromptRedrawing(ctx.keys, KeyCase::kUpper, pageFullPrompt, drawPage);
      if (k == 'E') return;
      if (k == 'V') {
        view = true;
        break;
      }
      start += kPageSize;
    }
    if (!view) {
      const int k = GetKeyAtPromptRedrawing(ctx.keys, KeyCase::kUpper, endOfListPrompt, drawPage);
      if (k == 'E') return;
    }
    if (!ViewPrompt(ctx, drawPage)) return;
  }
}

}  // namespace brelk
