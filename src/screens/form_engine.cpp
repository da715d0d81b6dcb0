// The entry form's fixed layout and its value table, and FillForm. Values go through ColourPrint,
// so colour markers inside stored texts switch colours as they always have.
#include "screens/form_engine.h"

#include <algorithm>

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

const char* SceneName(FormMode mode) {
  switch (mode) {
    case FormMode::kAdd: return "ADD";
    case FormMode::kShow: return "SHOW";
    case FormMode::kFull: break;
  }
  return "FULL";
}

// A stored text as the form shows it: zero bytes (never-written bytes) as blanks, so no NUL is
// sent to the caller, then padded or cut to the field's width.
std::string Shown(std::string_view stored, int width) {
  std::string text(stored);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return PadField(text, width);
}

}  // namespace

const std::array<FormField, kFormFieldCount> kFormFields{{
    {{15, 6}, 38, 40, "The name of the system you're adding", K::kText, &BbsEntry::bbsName, 0},
    {{15, 7}, 35, 35, "The Location of this system", K::kText, &BbsEntry::location, 0},
    {{15, 8}, 20, 30, "The Name or Alias of the SysOp", K::kText, &BbsEntry::sysop, 0},
    {{15, 9}, 20, 20, "The BBS Software and Version", K::kText, &BbsEntry::software, 0},
    {{15, 10}, 20, 20, "The Number for the Primary Node", K::kText, &BbsEntry::node1Phone, 0},
    {{15, 11}, 20, 20, "The Number for the Secondary Node", K::kText, &BbsEntry::node2Phone, 0},
    {{15, 12}, 30, 30, "Net Addresses of the System", K::kText, &BbsEntry::netAddress, 0},
    {{15, 13}, 5, 5, "The Max Connect Baud Rate (Not Locked Rate!)", K::kNumber, nullptr, 0},
    {{38, 13}, 5, 5, "The Megs of *HARD DRIVE* Storage Space (0-32768)", K::kNumber, nullptr, 0},
    {{58, 13}, 3, 3, "Number of CD-ROMs On-Line", K::kNumber, nullptr, 0},
    {{15, 14}, 60, 60, "Comment Line #1, Anything You Like!", K::kText, &BbsEntry::comment1, 0},
    {{15, 15}, 60, 60, "Comment Line #2, Anything You Like!", K::kText, &BbsEntry::comment2, 0},
    {{15, 16}, 60, 60, "Comment Line #3, Anything You Like!", K::kText, &BbsEntry::comment3, 0},
    {{13, 18}, 1, 1, "Are Callers REQUIRED to go through a Callback Program?", K::kFeature, nullptr, feature::kCallBack},
    {{32, 18}, 1, 1, "*ABSOLUTELY NO* Manditory Fees for Access?", K::kFeature, nullptr, feature::kFreeAccess},
    {{53, 18}, 1, 1, "Special Visiting SysOp Access Level?", K::kFeature, nullptr, feature::kVisitingSysop},
    {{73, 18}, 1, 1, "Are RIP Graphics Supported?", K::kFeature, nullptr, feature::kRipGraphics},
    {{13, 19}, 1, 1, "V32 or V32b Modems Supported?", K::kFeature, nullptr, feature::kV32},
    {{32, 19}, 1, 1, "HST Modems Supported?", K::kFeature, nullptr, feature::kHst},
    {{53, 19}, 1, 1, "Zyxel Modems Supported?", K::kFeature, nullptr, feature::kZyxel},
    {{73, 19}, 1, 1, "V.34 Modems Supported?", K::kFeature, nullptr, feature::kV34},
}};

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
  if (ctx.state.caller.rip) SendRipScene(ctx.keys, SceneName(mode), ctx.screens);
  ctx.screens.ClearScreenWithHeader(true);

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
}

void FillForm(ScreenContext& ctx, const BbsEntry& entry) {
  ctx.state.procedureLabel = "Fill Form";
  Terminal& t = ctx.terminal;
  constexpr PcColour fg = PcColour::kBrightWhite, bg = PcColour::kBlack;
  for (int n = 1; n <= kFormFieldCount; ++n) {
    const FormField& f = kFormFields[static_cast<std::size_t>(n - 1)];
    std::string value;
    switch (f.kind) {
      case FormFieldKind::kText: value = Shown(entry.*f.text, f.shownWidth); break;
      case FormFieldKind::kNumber: value = PadField(std::to_string(FormNumber(entry, n)), f.shownWidth); break;
      case FormFieldKind::kFeature: value = (entry.flags & f.featureBit) != 0 ? "Y" : " "; break;
    }
    ColourPrintAt(t, value, f.at, fg, bg);
  }
  ColourPrintAt(t, FormatDayNumber(entry.updated), kFormUpdatedAt, fg, bg);
  ColourPrintAt(t, Shown(entry.enteredBy, kFormEnteredByWidth), kFormEnteredByAt, fg, bg);
}

}  // namespace brelk
