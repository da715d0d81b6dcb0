// The caller's character set on the wire: CP437 glyphs sent as UTF-8 to a UTF-8 terminal, the
// caller's UTF-8 read back into CP437 below the key reader, and the UTF-8 probe's cursor reports
// taken out of the caller's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_state.h"
#include "core/position.h"
#include "core/utf8.h"
#include "platform/caller_link.h"
#include "platform/clock.h"

namespace brelk {

// True for the bytes the door sends as controls (CR, LF, BS, BEL, TAB, FF, ESC) and for 22 and 25,
// which the local screen skips without taking a cell (sent as glyphs they would move the rest of
// the line one column on); every other byte below 32, and 127, is a glyph like the bytes
// 128-255. Printable ASCII is the same in both sets, so an escape sequence (ESC and ASCII)
// passes whole.
constexpr bool IsCallerControl(std::uint8_t b) {
  return b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 22 || b == 25 || b == 27;
}

// Appends cp437 to out as a UTF-8 terminal must get it: each glyph byte as the UTF-8 form of its
// CP437 glyph (one cell each, as on a BBS terminal), the other bytes unchanged. One pass, no
// state: the door's escape sequences are ESC and printable ASCII only.
void AppendCallerUtf8(std::string& out, std::string_view cp437);

// What the UTF-8 probe's two cursor reports say: one column between them is a UTF-8 terminal
// (the three-byte character took one cell); three columns, anything else, or fewer than two
// reports is CP437.
CallerCharset CharsetFromCursorReports(const std::vector<Pos>& reports);

// The caller's link as the key reader sees it: every operation goes to the real link, but input
// passes two filters first. While cursor reports are expected (ESC [ row ; col R), they are
// taken out of the stream and kept; a sequence that turns out to be something else goes on as
// input, byte for byte, and so does the start of one that waits longer than a terminal takes to
// send a whole report (a lone Esc typed by the caller). With UTF-8 input on, the stream is read
// back into CP437.
class CharsetLink : public CallerLink {
 public:
  CharsetLink(CallerLink& link, Clock& clock) : link_(link), clock_(clock) {}

  // A terminal sends a report in one write; its bytes come within this many ticks of each other.
  static constexpr std::int32_t kReportGapTicks = 4;  // about 220 ms

  void SetUtf8Input(bool on) { utf8Input_ = on; }
  // The next n cursor reports are the door's, not the caller's typing.
  void ExpectCursorReports(int n) { reportsExpected_ += n; }
  const std::vector<Pos>& CursorReports() const { return reports_; }

  void Open(const LinkOpenSettings& settings) override { link_.Open(settings); }
  void SetCarrierWatch(int mode) override { link_.SetCarrierWatch(mode); }
  void SendText(std::string_view bytes) override { link_.SendText(bytes); }
  bool ByteReceived() override;
  std::uint8_t ReadByte() override;
  bool CarrierLost() override { return link_.CarrierLost(); }
  void SetDtr(bool raised) override { link_.SetDtr(raised); }
  bool HasDtr() const override { return link_.HasDtr(); }
  bool FossilDriverPresent(int port) override { return link_.FossilDriverPresent(port); }
  void Close() override { link_.Close(); }
  int InputDescriptor() const override { return link_.InputDescriptor(); }

 private:
  // One byte from the link through both filters; what comes out joins ready_.
  void Take(std::uint8_t b);
  void Deliver(std::uint8_t b);
  // The held bytes of a sequence that is no cursor report go on as input.
  void ReleaseHeld();

  CallerLink& link_;
  Clock& clock_;
  bool utf8Input_ = false;
  utf8::Cp437Decoder decoder_;
  int reportsExpected_ = 0;
  std::string held_;  // the start of a possible cursor report
  std::int32_t heldAt_ = 0;  // the tick its last byte came
  std::vector<Pos> reports_;
  std::deque<std::uint8_t> ready_;
};

}  // namespace brelk
