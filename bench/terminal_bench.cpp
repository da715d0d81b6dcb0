// Terminal output speed: the local interpreter's throughput on a mixed ANSI stream and on plain
// text, and what a busy screen and a main-menu redraw cost the link (bytes and write calls per
// screen), for a CP437 caller (argument 0) and a UTF-8 caller (argument 1).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/call_state.h"
#include "platform/fake/fake_platform.h"
#include "screens/menu_engine.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/display_helpers.h"
#include "terminal/key_reader.h"
#include "terminal/terminal.h"

namespace {

// What the door sends for a typical screen: a clear, a header, positioned and coloured lines,
// clears to the end of a line and a few cursor moves.
std::string MixedScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[44m\x1b[1m\x1b[37m";
  s += "  Vantrell BBS List                                                    Node 1  ";
  for (int row = 3; row <= 22; ++row) {
    s += "\x1b[" + std::to_string(row) + ";3H\x1b[40m\x1b[1m\x1b[36m" + std::to_string(row * 37) + ". ";
    s += "\x1b[40m\x1b[37mThe Lighthouse BBS \x1b[1m\x1b[33m(555) 123-4567\x1b[40m\x1b[32m 14400 ";
    s += "\x1b[K\x1b[2C*\x1b[s\x1b[u\r\n";
  }
  s += "\x1b[23;28H\x1b[40m\x1b[1m\x1b[32mPress [\x1b[1m\x1b[31mENTER\x1b[40m\x1b[1m\x1b[32m] to Continue";
  return s;
}

std::string PlainText() {
  std::string s;
  for (int line = 0; line < 40; ++line)
    s += "The quick brown fox jumps over the lazy dog while the sysop watches the screen.\r\n";
  return s;
}

void Throughput(benchmark::State& state, const std::string& stream) {
  brelk::LocalScreen screen;
  brelk::AnsiInterpreter interpreter(screen);
  interpreter.Reset();
  for (auto _ : state) {
    interpreter.Feed(stream);
    benchmark::DoNotOptimize(screen.At(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

void BM_InterpreterMixedStream(benchmark::State& state) { Throughput(state, MixedScreen()); }
void BM_InterpreterPlainText(benchmark::State& state) { Throughput(state, PlainText()); }

brelk::CallerCharset CharsetOf(const benchmark::State& state) {
  return state.range(0) != 0 ? brelk::CallerCharset::kUtf8 : brelk::CallerCharset::kCp437;
}

void PerScreen(benchmark::State& state, std::size_t bytes, std::size_t writes) {
  const auto perScreen = benchmark::Counter::kAvgIterations;
  state.counters["bytes_per_screen"] = benchmark::Counter(static_cast<double>(bytes), perScreen);
  state.counters["writes_per_screen"] = benchmark::Counter(static_cast<double>(writes), perScreen);
}

// An ANSI caller on COM1 of the fake platform, whose link counts the bytes and write calls.
struct AnsiCaller {
  explicit AnsiCaller(brelk::CallerCharset charset) {
    fake.link.Open(brelk::LinkOpenSettings{.port = 1});
    terminal.SetGraphics("1");
    terminal.SetEmulation(brelk::Emulation::kAnsi);
    terminal.SetCharset(charset);
  }

  brelk::FakePlatform fake;
  brelk::Platform platform = fake.platform();
  brelk::Terminal terminal{platform};
};

// 23 rows of text with inline colour codes, each placed with TerminalGotoXY and printed with
// ColourPrint, then the flush a wait for input would do.
void BM_BusyScreen(benchmark::State& state) {
  AnsiCaller caller(CharsetOf(state));
  brelk::FakePlatform& fake = caller.fake;
  brelk::Terminal& terminal = caller.terminal;
  std::size_t bytes = 0, writes = 0;
  for (auto _ : state) {
    fake.link.sendCalls = 0;
    terminal.TerminalClear();
    for (int row = 1; row <= 23; ++row) {
      terminal.TerminalGotoXY(brelk::Pos{1, row});
      brelk::Pos at{2, row};
      brelk::ColourPrint(terminal, "^" + std::to_string(row) + "^. |The Lighthouse BBS| ~(555) 123-4567~ `14400`", at, brelk::PcColour::kLightGrey, brelk::PcColour::kBlue);
      at = brelk::Pos{60, row};
      brelk::ColourPrint(terminal, "Updated ^06/15/96^", at, brelk::PcColour::kLightGreen, brelk::PcColour::kBlack);
    }
    terminal.Flush();
    writes += fake.link.sendCalls;
    bytes += fake.link.TakeSent().size();
  }
  PerScreen(state, bytes, writes);
}

// The parts of a screen's context the menu does not use.
struct NoHeader : brelk::ScreenClearer {
  void ClearScreenWithHeader(bool) override {}
};
struct NoRetry : brelk::LockRetryGate {
  bool RetryAfterLock() override { return false; }
};

// The main menu as the call draws it (box, shadow, rules, items, the pointer) and left with
// Enter: the whole redraw reaches the caller at the wait for the key.
void BM_MainMenuRedraw(benchmark::State& state) {
  AnsiCaller caller(CharsetOf(state));
  brelk::FakePlatform& fake = caller.fake;
  brelk::Terminal& terminal = caller.terminal;
  brelk::CallState call;
  brelk::KeyReader keys(terminal, call.caller);
  NoHeader header;
  NoRetry gate;
  brelk::BbsDataFile data(fake.files, call, gate);
  const brelk::ProgramSettings settings;
  brelk::ScreenContext ctx{terminal, keys, header, data, settings, call};
  static constexpr std::array<std::string_view, 9> kItems{
      "&Add a BBS to the Database", "&Edit BBS in the Database", "&Kill a BBS from the Database", "",
      "&Search for a BBS",          "&View BBS Entries",         "&Browse Condensed Listing",     "",
      "&Quit back to the BBS"};
  const brelk::MenuDescription menu{
      .at = brelk::Pos{22, 5}, .title = "Main Menu", .items = kItems, .style = brelk::MenuStyle::kClearAround};
  std::size_t bytes = 0, writes = 0;
  for (auto _ : state) {
    fake.link.sendCalls = 0;
    fake.link.CallerTypes("\r");
    terminal.TerminalClear();
    benchmark::DoNotOptimize(brelk::DoMenu(ctx, menu));
    writes += fake.link.sendCalls;
    bytes += fake.link.TakeSent().size();
  }
  PerScreen(state, bytes, writes);
}

BENCHMARK(BM_InterpreterMixedStream);
BENCHMARK(BM_InterpreterPlainText);
BENCHMARK(BM_BusyScreen)->Arg(0)->Arg(1);
BENCHMARK(BM_MainMenuRedraw)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
