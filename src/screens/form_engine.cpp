// The entry form's fixed layout and its value table, and FillForm. Values go through ColourPrint,
// so colour markers inside stored texts switch colours as they always have.
#include "screens/form_engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/clock_time.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/day_number.h"
#include "terminal/display_helpers.h"
#include "terminal/rip_graphics.h"

namespace brelk {

namespace {

using K = FormFieldKind;

constexpr char kDoubleHorizontal = static_cast<char>(205);

constexpr const char* kAddHelp =
    "<Arrows> = Move   Ctrl-Z = Save/Exit   Ctrl-C = Cancel  Ctrl-R = Redraw";
constexpr const char* kFullHelp = "[|N|]ext  [|P|]rev  [|F|]irst  [|L|]ast  [|J|]ump  [|Q|]uit";

struct Label {
  const char* text;
  Pos at;
};
// Labels drawn in yellow in every mode ("Form:" only in the two showing modes).
constexpr std::array<Label, 15> kLabels{{
    {"Updated:", {50, 7}},
    {"     By:", {50, 8}},
    {"BBS Name     :", {1, 6}},
    {"City, State  :", {1, 7}},
    {"Sysop's Name :", {1, 8}},
    {"BBS Software :", {1, 9}},
    {"Node1 Phone  :", {1, 10}},
    {"Node2 Phone  :", {1, 11}},
    {"Net Address  :", {1, 12}},
    {"Max Baud Rate:         Megs HD Space:        CDs On-Line:", {1, 13}},
    {"Comment #1   :", {1, 14}},
    {"Comment #2   :", {1, 15}},
    {"Comment #3   :", {1, 16}},
    {"CallBack   :       FREE Access:       VSysOp Access:       RIP Graphics:", {1, 18}},
    {"V.32 Modems:       HST Modems :       Zyxel Modems :       V.34 Modems :", {1, 19}},
}};

// The address's label, as wide as the others.
constexpr const char* kAddressLabel = "Internet Addr:";

const char* SceneName(FormMode mode) {
  switch (mode) {
    case FormMode::kAdd: return "ADD";
    case FormMode::kShow: return "SHOW";
    case FormMode::kFull: break;
  }
  return "FULL";
}

// A stored text as the form shows it: zero bytes (never-written bytes) as blanks and other control
// bytes as "?" before the padding, so a raw ESC neither reaches the caller nor counts as the
// start of a colour sequence that takes no room; then padded or cut to the field's width.
std::string Shown(std::string_view stored, int width) { return PadField(ShownText(stored), width); }

}  // namespace

const std::array<FormField, kFormFieldCount> kFormFields{{
    {.at = {15, 6}, .shownWidth = 38, .editLength = 40, .kind = K::kText,
     .text = &BbsEntry::bbsName, .storedWidth = entry::kBbsNameWidth, .help = "The name of the system you're adding"},
    {.at = {15, 7}, .shownWidth = 35, .editLength = 35, .kind = K::kText,
     .text = &BbsEntry::location, .storedWidth = entry::kLocationWidth, .help = "The Location of this system"},
    {.at = {15, 8}, .shownWidth = 20, .editLength = 30, .kind = K::kText,
     .text = &BbsEntry::sysop, .storedWidth = entry::kSysopWidth, .help = "The Name or Alias of the SysOp"},
    {.at = {15, 9}, .shownWidth = 20, .editLength = 20, .kind = K::kText,
     .text = &BbsEntry::software, .storedWidth = entry::kSoftwareWidth, .help = "The BBS Software and Version"},
    {.at = {15, 10}, .shownWidth = 20, .editLength = 20, .kind = K::kText,
     .text = &BbsEntry::node1Phone, .storedWidth = entry::kNode1PhoneWidth, .help = "The Number for the Primary Node"},
    {.at = {15, 11}, .shownWidth = 20, .editLength = 20, .kind = K::kText,
     .text = &BbsEntry::node2Phone, .storedWidth = entry::kNode2PhoneWidth, .help = "The Number for the Secondary Node"},
    {.at = {15, 12}, .shownWidth = 30, .editLength = 30, .kind = K::kText,
     .text = &BbsEntry::netAddress, .storedWidth = entry::kNetAddressWidth, .help = "Net Addresses of the System"},
    {.at = {15, 13}, .shownWidth = 5, .editLength = 5, .kind = K::kNumber,
     .help = "The Max Connect Baud Rate (Not Locked Rate!)"},
    {.at = {38, 13}, .shownWidth = 5, .editLength = 5, .kind = K::kNumber,
     .help = "The Megs of *HARD DRIVE* Storage Space (0-32768)"},
    {.at = {58, 13}, .shownWidth = 3, .editLength = 3, .kind = K::kNumber, .help = "Number of CD-ROMs On-Line"},
    {.at = {15, 14}, .shownWidth = 60, .editLength = 60, .kind = K::kText,
     .text = &BbsEntry::comment1, .storedWidth = entry::kCommentWidth, .help = "Comment Line #1, Anything You Like!"},
    {.at = {15, 15}, .shownWidth = 60, .editLength = 60, .kind = K::kText,
     .text = &BbsEntry::comment2, .storedWidth = entry::kCommentWidth, .help = "Comment Line #2, Anything You Like!"},
    {.at = {15, 16}, .shownWidth = 60, .editLength = 60, .kind = K::kText,
     .text = &BbsEntry::comment3, .storedWidth = entry::kCommentWidth, .help = "Comment Line #3, Anything You Like!"},
    {.at = {13, 18}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kCallBack, .help = "Are Callers REQUIRED to go through a Callback Program?"},
    {.at = {32, 18}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kFreeAccess, .help = "*ABSOLUTELY NO* Manditory Fees for Access?"},
    {.at = {53, 18}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kVisitingSysop, .help = "Special Visiting SysOp Access Level?"},
    {.at = {73, 18}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kRipGraphics, .help = "Are RIP Graphics Supported?"},
    {.at = {13, 19}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kV32, .help = "V32 or V32b Modems Supported?"},
    {.at = {32, 19}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kHst, .help = "HST Modems Supported?"},
    {.at = {53, 19}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kZyxel, .help = "Zyxel Modems Supported?"},
    {.at = {73, 19}, .shownWidth = 1, .editLength = 1, .kind = K::kFeature,
     .featureBit = feature::kV34, .help = "V.34 Modems Supported?"},
}};

// 64 columns end at column 78 with the rules above. The grammar's longest text (a 39-character
// host with three services on five-digit ports) is longer: a stored one is shown cut, and edited
// whole, since the field editor keeps a longer starting text and only refuses to lengthen it.
const FormField kAddressFormField{
    .at = {15, 22}, .shownWidth = 64, .editLength = 64, .kind = K::kAddress,
    .help = "host  host:port  telnet:// ssh:// rlogin://host:port  host telnet:23 ssh:2222"};

namespace {
const FormField& Field(int n) {
  return n == form_field::kInternetAddress ? kAddressFormField : kFormFields[static_cast<std::size_t>(n - 1)];
}
}  // namespace

int FormFieldCount(const ProgramSettings& settings) {
  return InternetAddressesOn(settings) ? form_field::kInternetAddress : kFormFieldCount;
}

std::string PhoneTextForAddress(const InternetAddress& a) {
  const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  const std::uint16_t port = a.telnetPort != 0 ? a.telnetPort : a.sshPort != 0 ? a.sshPort : a.rloginPort;
  if (a.telnetPort == kTelnetDefaultPort) return host;
  return host + ":" + std::to_string(port);
}

std::int32_t FormNumber(const BbsEntry& entry, int fieldNumber) {
  switch (fieldNumber) {
    case form_field::kMaxBaud: return entry.maxBaud;
    case form_field::kHdMegs: return entry.hdMegs;
    case form_field::kCdRoms: return entry.cdRoms;
    default: return 0;
  }
}

void ShowForm(ScreenContext& ctx, FormMode mode) {
  ctx.state.procedureLabel = "ShowForm";
  if (ctx.state.caller.rip) SendRipScene(ctx.keys, SceneName(mode), ctx.clearer);
  ctx.clearer.ClearScreenWithHeader(true);

  Terminal& t = ctx.terminal;
  constexpr PcColour bg = PcColour::kBlack;
  if (mode == FormMode::kAdd) {
    ColourPrintAt(t, kAddHelp, Pos{0, 4}, PcColour::kLightMagenta, bg);
  } else if (mode == FormMode::kFull && !ctx.state.caller.rip) {
    // A RIP caller has the scene's buttons instead.
    ColourPrintAt(t, kFullHelp, Pos{0, 4}, PcColour::kLightMagenta, bg);
  }
  ColourPrintAt(t, std::string(78, kDoubleHorizontal), Pos{1, 5}, PcColour::kDarkGrey, bg);
  ColourPrintAt(t, "System Information", Pos{0, 5}, PcColour::kLightCyan, bg);
  if (mode != FormMode::kAdd) ColourPrintAt(t, "Form:", Pos{53, 6}, PcColour::kYellow, bg);
  for (const Label& label : kLabels) ColourPrintAt(t, label.text, label.at, PcColour::kYellow, bg);
  ColourPrintAt(t, std::string(77, kDoubleHorizontal), Pos{1, 17}, PcColour::kDarkGrey, bg);
  ColourPrintAt(t, "Flags", Pos{0, 17}, PcColour::kLightCyan, bg);
  ColourPrintAt(t, std::string(77, kDoubleHorizontal), Pos{1, 20}, PcColour::kDarkGrey, bg);
  if (InternetAddressesOn(ctx.settings)) ColourPrintAt(t, kAddressLabel, kFormAddressLabelAt, PcColour::kYellow, bg);
}

namespace {

// How a last check that got no answer ended, in a word or two.
const char* OutcomeText(CheckOutcome outcome) {
  switch (outcome) {
    case CheckOutcome::kSilent: return "Silent";
    case CheckOutcome::kRefused: return "Refused";
    case CheckOutcome::kTimedOut: return "No Answer";
    case CheckOutcome::kNoSuchHost: return "No Such Host";
    case CheckOutcome::kUnreachable: return "Unreachable";
    case CheckOutcome::kLookupFailed: return "Lookup Failed";
    case CheckOutcome::kNone:
    case CheckOutcome::kAnswered: break;
  }
  return "";
}

// One line of the check results: a yellow label and a white value, or blanks over both.
void CheckLine(Terminal& t, Pos at, std::string_view label, const std::string& value) {
  if (value.empty()) {
    ColourPrintAt(t, std::string(kFormCheckWidth, ' '), at, PcColour::kBrightWhite, PcColour::kBlack);
    return;
  }
  ColourPrintAt(t, label, at, PcColour::kYellow, PcColour::kBlack);
  const int valueWidth = kFormCheckWidth - static_cast<int>(label.size()) - 1;
  ColourPrintAt(t, " " + PadField(value, valueWidth), Pos{at.col + static_cast<int>(label.size()), at.row},
                PcColour::kBrightWhite, PcColour::kBlack);
}

void FillCheckResults(Terminal& t, const std::optional<InternetAddress>& a) {
  // A date is shown once a check has been made and found the system answering; the outcome of
  // the last check when that one did not answer.
  const bool checked = a && a->lastChecked != 0;
  CheckLine(t, kFormLastAnsweredAt, "Last Answered:", checked && a->lastAnswered != 0 ? FormatDayNumber(a->lastAnswered) : "");
  CheckLine(t, kFormLastCheckAt, "Last Check   :", checked ? OutcomeText(a->lastOutcome) : "");
}

}  // namespace

void FillForm(ScreenContext& ctx, const BbsEntry& entry) {
  ctx.state.procedureLabel = "Fill Form";
  Terminal& t = ctx.terminal;
  constexpr PcColour fg = PcColour::kBrightWhite, bg = PcColour::kBlack;
  const std::optional<InternetAddress> address =
      InternetAddressesOn(ctx.settings) ? ReadInternetAddress(entry) : std::nullopt;
  for (int n = 1; n <= FormFieldCount(ctx.settings); ++n) {
    const FormField& f = Field(n);
    std::string value;
    switch (f.kind) {
      case FormFieldKind::kText: value = Shown(entry.*f.text, f.shownWidth); break;
      case FormFieldKind::kNumber: value = PadField(std::to_string(FormNumber(entry, n)), f.shownWidth); break;
      case FormFieldKind::kFeature: value = (entry.flags & f.featureBit) != 0 ? "Y" : " "; break;
      case FormFieldKind::kAddress: value = PadField(address ? AddressText(*address) : "", f.shownWidth); break;
    }
    ColourPrintAt(t, value, f.at, fg, bg);
  }
  ColourPrintAt(t, FormatDayNumber(entry.updated), kFormUpdatedAt, fg, bg);
  ColourPrintAt(t, Shown(entry.enteredBy, kFormEnteredByWidth), kFormEnteredByAt, fg, bg);
  if (InternetAddressesOn(ctx.settings)) FillCheckResults(t, address);
}

// ---- The field editor -------------------------------------------------------------------

namespace {

// One text per field; the address's stays empty while addresses are off.
using EditTexts = std::array<std::string, form_field::kInternetAddress>;

std::string& Text(EditTexts& texts, int n) { return texts[static_cast<std::size_t>(n - 1)]; }

EditTexts LoadEditTexts(const BbsEntry& entry, int fieldCount) {
  EditTexts texts;
  for (int n = 1; n <= fieldCount; ++n) {
    const FormField& f = Field(n);
    std::string& text = Text(texts, n);
    switch (f.kind) {
      case FormFieldKind::kText:
        text = CleanField(entry.*f.text);
        if (n == form_field::kLocation && text.size() > 35) text.resize(35);
        break;
      case FormFieldKind::kNumber: {
        const std::int32_t value = FormNumber(entry, n);
        if (value > 0) text = std::to_string(value);
        break;
      }
      case FormFieldKind::kFeature:
        if ((entry.flags & f.featureBit) != 0) text = "Y";
        break;
      case FormFieldKind::kAddress:
        if (const std::optional<InternetAddress> a = ReadInternetAddress(entry)) text = AddressText(*a);
        break;
    }
  }
  return texts;
}

// The system date text: mm-dd-yyyy.
std::string SystemDateText(const CalendarDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month, d.day, d.year);
  return text;
}

// The caller's name as an entry stores it.
std::string OwnerName(const CallState& state) { return state.caller.userName.substr(0, entry::kEnteredByWidth); }

void DrawEditForm(ScreenContext& ctx, const EditTexts& texts) {
  ShowForm(ctx, FormMode::kAdd);
  Terminal& t = ctx.terminal;
  constexpr PcColour fg = PcColour::kBrightWhite, bg = PcColour::kBlack;
  // The name comes from the BBS's drop file and the texts may hold what another program stored;
  // both are drawn as the viewer draws them, and kept as they are.
  ColourPrintAt(t, Shown(ctx.state.caller.userName, kFormEnteredByWidth), kFormEnteredByAt, fg, bg);
  ColourPrintAt(t, SystemDateText(t.platform().clock.Today()), kFormUpdatedAt, fg, bg);
  for (int n = 1; n <= FormFieldCount(ctx.settings); ++n)
    ColourPrintAt(t, ShownText(texts[static_cast<std::size_t>(n - 1)]), Field(n).at, fg, bg);
}

void ClearRow(Terminal& t, int row) {
  t.TerminalGotoXY(Pos{1, row});
  t.TerminalWrite(t.ColourSequence(PcColour::kBrightWhite, PcColour::kBlack) + t.Ansi().ansiClearEol);
}

void ShowOnHelpRow(Terminal& t, std::string_view text, PcColour fg) {
  ClearRow(t, kFormHelpRow);
  ColourPrintAt(t, text, Pos{0, kFormHelpRow}, fg, PcColour::kBlack);
}

// Where a refusal longer than the help row goes on: the row under the address field, the one
// free row left. The grammar's reasons quote what was typed and may run past 150 characters.
constexpr int kRefusalRow2 = 23;
constexpr std::size_t kRefusalWidth = 79;

// The reason, split at a blank into lines of at most 79 columns (column 80 is left alone, as
// everywhere on the form), two at most; what the second cannot hold ends in "...".
std::array<std::string, 2> RefusalLines(std::string_view text) {
  std::array<std::string, 2> lines;
  for (std::string& line : lines) {
    if (text.size() <= kRefusalWidth) {
      line = text;
      return lines;
    }
    std::size_t cut = text.rfind(' ', kRefusalWidth);
    if (cut == std::string_view::npos || cut == 0) cut = kRefusalWidth;
    line = text.substr(0, cut);
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty()) lines[1] = lines[1].substr(0, kRefusalWidth - 3) + "...";
  return lines;
}

// The refusal on the help row and, when it needs one, the row under the field, cleared of an
// earlier one's end; true when it used that second row, which the next help line does not clear.
bool ShowRefusal(Terminal& t, std::string_view text) {
  const std::array<std::string, 2> lines = RefusalLines(text);
  // Plain text: a "|" or "^" in what was typed is no colour code here.
  ClearRow(t, kFormHelpRow);
  ClearRow(t, kRefusalRow2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const int row = i == 0 ? kFormHelpRow : kRefusalRow2;
    const int col = 40 - static_cast<int>(lines[i].size()) / 2;
    t.TerminalGotoXY(Pos{col, row});
    t.TerminalWrite(t.ColourSequence(PcColour::kLightRed, PcColour::kBlack) + lines[i]);
  }
  return !lines[1].empty();
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The rules applied as a field is left. False when the text is refused and the field must be
// edited again.
bool AfterEdit(int n, std::string& text) {
  if (n == form_field::kMaxBaud) {
    // Callers give modem speeds in kilobits; the list keeps bits per second.
    static constexpr std::array<std::pair<double, const char*>, 4> kShortSpeeds{
        {{14.4, "14400"}, {28.8, "28800"}, {33.6, "33600"}, {21.6, "21600"}}};
    const double value = LeadingNumber(text);
    for (const auto& [kilo, full] : kShortSpeeds)
      if (value == kilo) text = full;
  } else if (n == form_field::kHdMegs) {
    if (!AllDigits(text)) return false;
    if (!text.empty() && std::stol(text) > 32767) return false;
  } else if (n >= form_field::kFirstFeature && n <= form_field::kLastFeature) {
    text = UpperAscii(text);
  }
  return true;
}

// The grammar's reason for refusing the address field's text; empty when it is taken, as an
// empty field (no address) is.
std::string AddressRefusal(int n, const std::string& text) {
  if (n != form_field::kInternetAddress || CleanField(text).empty()) return "";
  return ParseAddressText(text).problem;
}

// The required fields in the order the cursor is sent to them. An address stands in for the
// primary phone (StoreAddress gives the phone its host).
constexpr std::array<int, 6> kRequiredFields{form_field::kBbsName, form_field::kLocation, form_field::kSysop,
                                             form_field::kSoftware, form_field::kNode1Phone, form_field::kMaxBaud};

bool LeftBlank(const EditTexts& texts, int n) {
  const auto blank = [&](int field) { return CleanField(texts[static_cast<std::size_t>(field - 1)]).empty(); };
  if (n == form_field::kNode1Phone) return blank(n) && blank(form_field::kInternetAddress);
  return blank(n);
}

bool SamePorts(const InternetAddress& a, const InternetAddress& b) {
  return a.host == b.host && a.telnetPort == b.telnetPort && a.sshPort == b.sshPort && a.rloginPort == b.rloginPort;
}

// Field 22 into the reserved bytes: only an address read from them is ever removed, so bytes
// another program keeps there stay unless the caller gives an address.
void StoreAddress(const std::string& typed, BbsEntry& e) {
  const std::optional<InternetAddress> old = ReadInternetAddress(e);
  const std::string text = CleanField(typed);
  if (text.empty()) {
    if (old) ClearInternetAddress(e);
    return;
  }
  // Taken when the field was left, or loaded from the entry: the grammar reads its own text back.
  std::optional<InternetAddress> address = ParseAddressText(text).address;
  if (!address) return;
  // The last check's results belong to the host and ports that were checked.
  if (old && SamePorts(*old, *address)) address = old;
  if (!SetInternetAddress(e, *address)) return;
  if (!HasText(e.node1Phone)) e.node1Phone = StoredText(PhoneTextForAddress(*address), entry::kNode1PhoneWidth);
}

std::int16_t ToInt16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

void StoreEditTexts(ScreenContext& ctx, const EditTexts& texts, BbsEntry& working) {
  BbsEntry e = working;
  for (int n = 1; n <= FormFieldCount(ctx.settings); ++n) {
    const FormField& f = Field(n);
    const std::string& text = texts[static_cast<std::size_t>(n - 1)];
    switch (f.kind) {
      // Every text is stored as edited, blank-padded to its field, whether or not the caller
      // changed it: zero bytes a field held (never written) become blanks.
      case FormFieldKind::kText: e.*f.text = StoredText(text, f.storedWidth); break;
      case FormFieldKind::kNumber: break;
      case FormFieldKind::kFeature:
        // A typed blank reads as no, as the form shows a feature that is not set.
        if (HasText(text) && text != "N")
          e.flags = static_cast<std::int16_t>(e.flags | f.featureBit);
        else
          e.flags = static_cast<std::int16_t>(e.flags & ~f.featureBit);
        break;
      // After the phone fields, whose primary it may fill.
      case FormFieldKind::kAddress: StoreAddress(text, e); break;
    }
  }
  e.maxBaud = NumericValue(texts[form_field::kMaxBaud - 1]);
  e.hdMegs = ToInt16(NumericValue(texts[form_field::kHdMegs - 1]));
  e.cdRoms = ToInt16(NumericValue(texts[form_field::kCdRoms - 1]));
  e.enteredBy = OwnerName(ctx.state);
  e.updated = TodayDayNumber(ctx.terminal.platform().clock);
  working = std::move(e);
}

}  // namespace

bool EditEntry(ScreenContext& ctx, BbsEntry& working) {
  Terminal& t = ctx.terminal;
  const int fieldCount = FormFieldCount(ctx.settings);
  EditTexts texts = LoadEditTexts(working, fieldCount);
  DrawEditForm(ctx, texts);
  int current = 1;
  // The reason an address was refused, shown in place of its help as the field opens again.
  std::string refusal;
  bool refusalOnSecondRow = false;
  for (;;) {
    // Field numbers run 1..21, the order of kFormFields, and 22 with addresses on; every move
    // below wraps inside them.
    assert(current >= 1 && current <= fieldCount);
    const FormField& f = Field(current);
    if (refusal.empty()) {
      ShowOnHelpRow(t, f.help, PcColour::kLightRed);
    } else {
      refusalOnSecondRow = ShowRefusal(t, refusal);
      refusal.clear();
    }
    FieldExit exit = FieldExit::kEnter;
    std::string& text = Text(texts, current);
    ctx.keys.EditField("", text, f.editLength, f.at, PcColour::kBrightWhite, exit);
    if (!AfterEdit(current, text)) continue;
    // Refused as a megabytes text is: the field again at once, however it was left.
    refusal = AddressRefusal(current, text);
    if (!refusal.empty()) continue;
    if (refusalOnSecondRow) {
      ClearRow(t, kRefusalRow2);
      refusalOnSecondRow = false;
    }

    switch (exit) {
      case FieldExit::kUp: current = current == 1 ? fieldCount : current - 1; break;
      case FieldExit::kDown:
      case FieldExit::kEnter: current = current == fieldCount ? 1 : current + 1; break;
      case FieldExit::kCtrlR: DrawEditForm(ctx, texts); break;
      case FieldExit::kCtrlC: return false;
      case FieldExit::kCtrlZ: {
        // A text of blanks only counts as blank: such a name could never be found again by the
        // name lookup, so the entry could be neither changed nor deleted.
        const auto blank = std::find_if(kRequiredFields.begin(), kRequiredFields.end(),
                                        [&](int n) { return LeftBlank(texts, n); });
        if (blank != kRequiredFields.end()) {
          ShowOnHelpRow(t, "!!! Required Field Left Blank !!!", PcColour::kLightRed);
          t.Pause(TicksForSeconds(2));
          current = *blank;
          break;
        }
        int answer = 0;
        for (;;) {
          ShowOnHelpRow(t, "Save This Entry (Y/N)?", PcColour::kLightMagenta);
          answer = ctx.keys.GetKey(KeyCase::kUpper);
          // 18 asks for a redraw (Ctrl-R, or the key reader after a sysop chat over the form); it
          // is no answer, and must not throw the caller's typing away.
          if (answer != key::kCtrlR) break;
          DrawEditForm(ctx, texts);
        }
        if (answer != 'Y') return false;
        StoreEditTexts(ctx, texts, working);
        return true;
      }
    }
  }
}

}  // namespace brelk
