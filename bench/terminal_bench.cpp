// Terminal output speed: the local interpreter's throughput on a mixed ANSI stream and on plain
// text, and what a busy screen costs the link (bytes and write calls per screen).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/fake/fake_platform.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/display_helpers.h"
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

// 23 rows of text with inline colour codes, each placed with TerminalGotoXY and printed with
// ColourPrint, then the flush a wait for input would do.
void BM_BusyScreen(benchmark::State& state) {
  brelk::FakePlatform fake;
  brelk::Platform platform = fake.platform();
  fake.link.Open(brelk::LinkOpenSettings{.port = 1});
  brelk::Terminal terminal(platform);
  terminal.SetGraphics("1");
  terminal.SetEmulation(brelk::Emulation::kAnsi);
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
  const auto perScreen = benchmark::Counter::kAvgIterations;
  state.counters["bytes_per_screen"] = benchmark::Counter(static_cast<double>(bytes), perScreen);
  state.counters["writes_per_screen"] = benchmark::Counter(static_cast<double>(writes), perScreen);
}

BENCHMARK(BM_InterpreterMixedStream);
BENCHMARK(BM_InterpreterPlainText);
BENCHMARK(BM_BusyScreen);

}  // namespace

BENCHMARK_MAIN();
