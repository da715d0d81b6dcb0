// The CP437-to-UTF-8 table for the caller's stream, the probe's decision, and the input filters.
// Cursor reports follow ECMA-48's CPR (ESC [ Pn ; Pn R), as xterm, PuTTY and SyncTERM send them.
#include "terminal/caller_charset.h"

#include <array>
#include <cstring>

#include "core/cp437.h"

namespace brelk {

namespace {

// Each byte's form on the wire: up to three bytes (every CP437 glyph lies below U+10000).
struct WireForm {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

std::array<WireForm, 256> BuildWireForms() {
  std::array<WireForm, 256> forms{};
  for (std::size_t b = 0; b < forms.size(); ++b) {
    std::string s;
    const auto byte = static_cast<std::uint8_t>(b);
    if ((byte >= 32 && byte < 127) || IsCallerControl(byte))
      s.assign(1, static_cast<char>(byte));
    else
      cp437::AppendUtf8(s, cp437::ToUnicode(byte));
    std::memcpy(forms[b].bytes.data(), s.data(), s.size());
    forms[b].length = static_cast<std::uint8_t>(s.size());
  }
  return forms;
}

const std::array<WireForm, 256> kWireForms = BuildWireForms();

constexpr int kUtf8ProbeColumns = 1;
constexpr std::size_t kLongestNumber = 6;  // digits of a row or column: far past any screen

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether held (starting with ESC) can still grow into a cursor report.
bool ReportPrefix(std::string_view held) {
  if (held.size() >= 2 && held[1] != '[') return false;
  bool semicolon = false;
  std::size_t digitsBefore = 0, digitsAfter = 0;
  for (std::size_t i = 2; i < held.size(); ++i) {
    const char c = held[i];
    if (IsDigit(c)) {
      if (++(semicolon ? digitsAfter : digitsBefore) > kLongestNumber) return false;
    } else if (c == ';' && !semicolon && digitsBefore > 0) {
      semicolon = true;
    } else if (c == 'R' && i + 1 == held.size() && digitsAfter > 0) {
      return true;
    } else {
      return false;
    }
  }
  return true;
}

Pos ReportPosition(std::string_view report) {
  Pos at{0, 0};
  int* n = &at.row;
  for (std::size_t i = 2; i + 1 < report.size(); ++i) {
    if (report[i] == ';') {
      n = &at.col;
      continue;
    }
    *n = *n * 10 + (report[i] - '0');
  }
  return at;
}

}  // namespace

void AppendCallerUtf8(std::string& out, std::string_view cp437) {
  const std::size_t start = out.size();
  out.resize(start + cp437.size() * 3);
  char* to = out.data() + start;
  for (const char c : cp437) {
    const WireForm& form = kWireForms[static_cast<std::uint8_t>(c)];
    std::memcpy(to, form.bytes.data(), 4);  // the spare bytes are overwritten or cut off
    to += form.length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

CallerCharset CharsetFromCursorReports(const std::vector<Pos>& reports) {
  if (reports.size() < 2) return CallerCharset::kCp437;
  const Pos before = reports[0], after = reports[1];
  if (after.row == before.row && after.col - before.col == kUtf8ProbeColumns) return CallerCharset::kUtf8;
  return CallerCharset::kCp437;
}

bool CharsetLink::ByteReceived() {
  while (ready_.empty() && link_.ByteReceived()) Take(link_.ReadByte());
  // Held for good, a caller's lone Esc would never end the chat.
  if (ready_.empty() && !held_.empty() && TicksSince(heldAt_, clock_.Ticks()) >= kReportGapTicks) ReleaseHeld();
  return !ready_.empty();
}

std::uint8_t CharsetLink::ReadByte() {
  if (!ByteReceived()) return 0;
  const std::uint8_t b = ready_.front();
  ready_.pop_front();
  return b;
}

void CharsetLink::Take(std::uint8_t b) {
  // A character cut off by an Esc is never finished by what follows the sequence: joined with
  // the byte after a cursor report it would give a character the caller never sent.
  if (b == 0x1B) decoder_.DropHeld();
  if (reportsExpected_ > 0 && (b == 0x1B || !held_.empty())) {
    if (b == 0x1B && !held_.empty()) ReleaseHeld();
    held_ += static_cast<char>(b);
    heldAt_ = clock_.Ticks();
    if (!ReportPrefix(held_)) {
      ReleaseHeld();
      return;
    }
    if (held_.size() > 2 && held_.back() == 'R') {
      const Pos at = ReportPosition(held_);
      // Rows and columns count from 1; a terminal never reports 0, so this is the caller typing.
      if (at.row == 0 || at.col == 0) {
        ReleaseHeld();
        return;
      }
      reports_.push_back(at);
      --reportsExpected_;
      held_.clear();
    }
    return;
  }
  Deliver(b);
}

void CharsetLink::ReleaseHeld() {
  const std::string held = std::move(held_);
  held_.clear();
  for (const char c : held) Deliver(static_cast<std::uint8_t>(c));
}

void CharsetLink::Deliver(std::uint8_t b) {
  if (!utf8Input_) {
    ready_.push_back(b);
    return;
  }
  // One character may give several bytes (the ellipsis is "..."); ready_ hands them on one by one.
  const cp437::Spelling spelling = decoder_.Feed(b);
  for (const char c : spelling.View()) ready_.push_back(static_cast<std::uint8_t>(c));
}

}  // namespace brelk
