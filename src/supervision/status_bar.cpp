// ClearScreenWithHeader and the sysop's two-row status bar on rows 24 and 25 of the local screen.
// The bar is local only and is drawn straight into the cells; the caller never sees it.
#include <algorithm>
#include <string>

#include "core/program_title.h"
#include "core/text.h"
#include "supervision/supervisor.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {
// PC attributes: background in bits 4-6, foreground in bits 0-3.
constexpr std::uint8_t kWhiteOnBlue = Attribute(PcColour::kBrightWhite, PcColour::kBlue),
                       kLightRedOnBlue = Attribute(PcColour::kLightRed, PcColour::kBlue),
                       kLightCyanOnBlue = Attribute(PcColour::kLightCyan, PcColour::kBlue),
                       kYellowOnBlue = Attribute(PcColour::kYellow, PcColour::kBlue);

constexpr std::string_view kLegend = "(  ) Boot User  (  ) Hang Up!  (  ) +Time   (  ) -Time   (  ) Chat";
constexpr std::string_view kLabels =
    " User:************************  Baud:            Sec:     Env:       Time:";

struct KeyName {
  int col;
  std::string_view name;
};
constexpr KeyName kKeyNames[] = {{3, "F1"}, {19, "F2"}, {34, "F3"}, {47, "F4"}, {60, "F6"}};

// The value fields of row 25: where each starts and how many columns it may take before the next
// label, so that a long value never writes over the label after it.
constexpr int kNameCol = 7, kNameWidth = 24;
constexpr int kBaudCol = 38, kBaudWidth = 12;
constexpr int kSecCol = 54, kSecWidth = 5;
constexpr int kEnvCol = 63, kEnvWidth = 7;
constexpr int kTimeCol = 75, kTimeWidth = 6;

std::string Fit(std::string_view text, int width) {
  return std::string(text.substr(0, static_cast<std::size_t>(width)));
}
}  // namespace

void Supervisor::ClearScreenWithHeader(bool withTitle) {
  terminal_.TerminalWrite(terminal_.Ansi().ansiReset);
  terminal_.Interpreter().SetAttribute(Attribute(PcColour::kLightGrey, PcColour::kBlack));
  terminal_.TerminalClear();
  if (withTitle && !state_.caller.rip) ColourPrintAt(terminal_, kTitleLine, Pos{1, 1}, PcColour::kLightGreen, PcColour::kBlack);
  DrawStatusBar();
  terminal_.Interpreter().MoveTo(Pos{1, 1});
  terminal_.platform().screen.SetCursor(1, 1);
  terminal_.Interpreter().SetAttribute(Attribute(PcColour::kBrightWhite, PcColour::kBlack));
}

void Supervisor::DrawStatusBar() {
  LocalScreen& screen = terminal_.platform().screen;
  const CallerRecord& caller = state_.caller;

  screen.ClearWindow(1, 24, LocalScreen::kCols, 24, kWhiteOnBlue);
  terminal_.LocalPutText(Pos{2, 24}, kLegend, kWhiteOnBlue);
  for (const KeyName& k : kKeyNames) terminal_.LocalPutText(Pos{k.col, 24}, k.name, kLightRedOnBlue);

  screen.ClearWindow(1, 25, LocalScreen::kCols, 25, kWhiteOnBlue);
  terminal_.LocalPutText(Pos{1, 25}, kLabels, kLightCyanOnBlue);
  // The cells would show a control byte of the drop file's name as its PC glyph; it is shown as
  // the caller's own screens show it.
  terminal_.LocalPutText(Pos{kNameCol, 25}, Fit(ShownText(caller.userName) + " ", kNameWidth), kYellowOnBlue);
  const bool local = caller.IsLocalCall() || caller.PortNumber() == 0;
  terminal_.LocalPutText(Pos{kBaudCol, 25}, Fit(local ? "Local Mode" : caller.connectRate, kBaudWidth), kYellowOnBlue);
  terminal_.LocalPutText(Pos{kSecCol, 25}, Fit(caller.securityLevel, kSecWidth), kYellowOnBlue);
  terminal_.LocalPutText(Pos{kEnvCol, 25}, Fit(environmentName_, kEnvWidth), kYellowOnBlue);
  ShowMinutesLeft();
}

void Supervisor::ShowMinutesLeft() {
  // The whole field is rewritten, so a shorter value leaves no digit of a longer one behind.
  terminal_.LocalPutText(Pos{kTimeCol, 25}, std::string(kTimeWidth, ' '), kWhiteOnBlue);
  terminal_.LocalPutText(Pos{kTimeCol, 25}, std::to_string(keeper_.MinutesLeft()), kYellowOnBlue);
}

}  // namespace brelk
