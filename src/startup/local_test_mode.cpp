// The local test dialogue, on the local screen and keyboard only, every line from column 24
// (which centres the first, 33-character line).
#include "startup/local_test_mode.h"

#include "core/colour.h"

#include <optional>
#include <string>
#include <string_view>

namespace brelk {

namespace {

constexpr int kCol = 24;
// The security level is typed on the rest of row 18.
constexpr std::size_t kMaxLevelLength = 80 - (kCol + 20) + 1;

class Dialogue {
 public:
  explicit Dialogue(Platform& p) : p_(p) {}

  void Line(int row, std::string_view text, PcColour fg) {
    p_.screen.PutText(kCol, row, text, Attribute(fg, PcColour::kBlack));
    p_.screen.SetCursor(kCol + static_cast<int>(text.size()), row);
  }

  // The next local key; nothing when the door is asked to end while waiting.
  std::optional<LocalKey> Key() {
    p_.presenters.Present(p_.screen, true);
    for (;;) {
      if (p_.keyboards.KeyWaiting()) {
        if (auto k = p_.keyboards.ReadKey()) return k;
      }
      if (p_.signals.TerminateRequested() || p_.signals.HangupSignalled()) return std::nullopt;
      p_.multitasker.ReleaseTimeSlice();
    }
  }

  bool Yes() {
    const auto k = Key();
    return k && (k->ascii == 'Y' || k->ascii == 'y');
  }

  // An echoed line ended by Enter.
  std::optional<std::string> ReadLine(PcColour fg) {
    const std::uint8_t attr = Attribute(fg, PcColour::kBlack);
    std::string text;
    const int col = p_.screen.CursorCol(), row = p_.screen.CursorRow();
    for (;;) {
      const auto k = Key();
      if (!k) return std::nullopt;
      if (k->ascii == 13) return text;
      if (k->ascii == 8 && !text.empty()) {
        text.pop_back();
        p_.screen.Put(col + static_cast<int>(text.size()), row, ' ', attr);
      } else if (k->ascii >= 32 && k->ascii <= 126 && text.size() < kMaxLevelLength) {
        p_.screen.Put(col + static_cast<int>(text.size()), row, k->ascii, attr);
        text.push_back(static_cast<char>(k->ascii));
      }
      p_.screen.SetCursor(col + static_cast<int>(text.size()), row);
    }
  }

 private:
  Platform& p_;
};

}  // namespace

bool OfferLocalTestMode(Platform& platform, CallerRecord& caller) {
  Dialogue d(platform);
  platform.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
  d.Line(12, "ERROR!  Node Specified Not Valid.", PcColour::kLightRed);
  d.Line(13, "Proper Syntax:  <Program> <node>", PcColour::kLightGreen);
  d.Line(16, "Run in Local Test Mode ?", PcColour::kLightCyan);
  if (!d.Yes()) return false;

  caller.comPort = "0";
  caller.userName = "Test User";
  caller.minutesLeft = "60";
  caller.connectRate = "0";

  d.Line(17, "Use ANSI Graphics ?", PcColour::kBrightWhite);
  caller.graphics = d.Yes() ? "1" : "0";

  d.Line(18, "What Security Level ", PcColour::kLightMagenta);
  const auto level = d.ReadLine(PcColour::kLightMagenta);
  if (!level) return false;
  caller.securityLevel = *level;
  return true;
}

}  // namespace brelk
