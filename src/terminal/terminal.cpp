// Output to both screens: caller output is held in one buffer and handed to the link in large
// pieces (a screen in a handful of writes, never a system call per byte), while the local screen
// draws every write at once through the interpreter.
#include "terminal/terminal.h"

#include "core/tick_wait.h"

#include <string>

namespace brelk {

namespace {
constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kRubOut = "\b \b";
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kAnsiClear = "\x1b[0m\x1b[2J";
}  // namespace

Terminal::Terminal(Platform& platform)
    : charsetLink_(platform.link, platform.clock),
      platform_{platform.screen,      platform.presenters, platform.keyboards, platform.clock,
                charsetLink_,         platform.multitasker, platform.shell,    platform.files,
                platform.signals,     platform.inputs},
      interpreter_(platform.screen) {
  interpreter_.Reset();
  pending_.reserve(kSendThreshold * 2);
}

void Terminal::SetCharset(CallerCharset charset) {
  charset_ = charset;
  charsetLink_.SetUtf8Input(charset == CallerCharset::kUtf8);
}

void Terminal::SetGraphics(std::string_view graphicsText) { ansi_.Fill(graphicsText); }

void Terminal::TerminalWrite(std::string_view text) {
  Send(text);
  LocalWrite(text);
  TimeCheck();
}

void Terminal::TerminalWriteLine(std::string_view text) {
  std::string line(text);
  line += kNewLine;
  TerminalWrite(line);
}

void Terminal::TerminalWriteNoCheck(std::string_view text) {
  Send(text);
  LocalWrite(text);
}

void Terminal::RemoteWrite(std::string_view text) { Send(text); }

void Terminal::RemoteWriteUntranslated(std::string_view text) {
  if (charset_ == CallerCharset::kUtf8 && !text.empty()) {
    const std::size_t start = pending_.size();
    // Consecutive RIP lines make one stretch.
    if (!untranslated_.empty() && untranslated_.back().second == start)
      untranslated_.back().second += text.size();
    else
      untranslated_.emplace_back(start, start + text.size());
  }
  Send(text);
}

void Terminal::RemoteBell() { RemoteWrite("\a"); }

void Terminal::LocalWrite(std::string_view text) {
  interpreter_.Feed(text);
  platform_.presenters.Present(platform_.screen, false);
}

void Terminal::TerminalNewLines(int n) {
  for (int i = 0; i < n; ++i) TerminalWrite(kNewLine);
}

void Terminal::TerminalRubOut(int n) {
  for (int i = 0; i < n; ++i) TerminalWrite(kRubOut);
}

void Terminal::TerminalClear() {
  TerminalWrite(emulation_ != Emulation::kPlain ? kAnsiClear : kFormFeed);
  TimeCheck();
}

void Terminal::TerminalGotoXY(Pos at) {
  if (emulation_ != Emulation::kPlain) {
    TerminalWrite("\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.col) + "H");
    return;
  }
  // A plain terminal cannot be addressed: the local cursor stands in for the caller's, which
  // only ever moves down by newlines and right by spaces.
  TerminalNewLines(at.row - interpreter_.Row());
  const int spaces = at.col - interpreter_.Column() + 1;
  if (spaces > 0) TerminalWrite(std::string(static_cast<std::size_t>(spaces), ' '));
}

std::string Terminal::ColourSequence(PcColour fg, PcColour bg) const {
  return brelk::ColourSequence(ansi_, ColourNumber(fg), ColourNumber(bg));
}

void Terminal::LocalPutText(Pos at, std::string_view text, std::uint8_t attr) {
  platform_.screen.PutText(at.col, at.row, text, attr);
  platform_.presenters.Present(platform_.screen, false);
}

void Terminal::Flush() {
  SendPending();
  platform_.presenters.Present(platform_.screen, true);
}

void Terminal::Pause(std::int32_t ticks) {
  Flush();
  // The key that ends a pause is used up: left waiting, it would cut short every pause after
  // it too (the ten lock retries among them).
  WaitTicksUnless(platform_.clock, platform_.multitasker, ticks, [&] {
    if (!platform_.keyboards.KeyWaiting()) return false;
    platform_.keyboards.ReadKey();
    return true;
  });
}

void Terminal::TimeCheck() {
  if (hooks_ != nullptr) hooks_->TimeCheck();
}

void Terminal::Send(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kSendThreshold) SendPending();
}

void Terminal::SendPending() {
  if (pending_.empty()) return;
  // Emptied even when the link throws, so the same bytes are never sent twice.
  struct EmptyOnExit {
    std::string& bytes;
    std::vector<std::pair<std::size_t, std::size_t>>& stretches;
    ~EmptyOnExit() {
      bytes.clear();
      stretches.clear();
    }
  } empty{pending_, untranslated_};
  if (charset_ == CallerCharset::kCp437) {
    platform_.link.SendText(pending_);
    return;
  }
  // The whole buffer in one pass and one write, as a CP437 caller gets it.
  wire_.clear();
  const std::string_view all = pending_;
  std::size_t at = 0;
  for (const auto& [start, end] : untranslated_) {
    AppendCallerUtf8(wire_, all.substr(at, start - at));
    wire_.append(all.substr(start, end - start));
    at = end;
  }
  AppendCallerUtf8(wire_, all.substr(at));
  platform_.link.SendText(wire_);
}

}  // namespace brelk
