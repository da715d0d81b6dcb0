// RIP detection and scenes on the fake platform. The caller's terminal answers at chosen clock
// ticks (bytes delivered as the fake clock passes their time), so a split answer, no answer and a
// probe across midnight are all exact.
#include "terminal/rip_graphics.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace brelk {
namespace {

using term_test::InputExhausted;
using term_test::RecordingHooks;

// The caller's terminal answers on a timetable: at every look for a key (the time check runs
// first) the bytes due by then arrive. Time is the fake multitasker's releases, one tick each.
class ScheduledHooks : public RecordingHooks {
 public:
  ScheduledHooks(Terminal& terminal, FakePlatform& fake) : RecordingHooks(terminal, fake), fake_(fake) {}
  void TimeCheck() override {
    RecordingHooks::TimeCheck();
    while (!arrivals.empty() && arrivals.begin()->first <= fake_.multitasker.releases) {
      fake_.link.CallerTypes(arrivals.begin()->second);
      arrivals.erase(arrivals.begin());
    }
  }
  // Keyed by ticks since the test began.
  std::map<long, std::string> arrivals;

 private:
  FakePlatform& fake_;
};

class RipTest : public ::testing::Test {
 protected:
  RipTest() {
    fake.link.Open(LinkOpenSettings{.port = 1});
    terminal.SetGraphics("1");
    terminal.SetEmulation(Emulation::kAnsi);
    terminal.SetHooks(&hooks);
  }

  std::string Sent() {
    terminal.Flush();
    return fake.link.TakeSent();
  }
  std::vector<std::string> LocalRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(fake.screen.RowText(r));
    return rows;
  }

  long TicksPassed() const { return fake.multitasker.releases; }

  FakePlatform fake;
  Platform platform = fake.platform();
  Terminal terminal{platform};
  CallerRecord caller;
  KeyReader keys{terminal, caller};
  ScheduledHooks hooks{terminal, fake};
  std::vector<bool> clears;  // withTitle of each ClearScreenWithHeader
  struct RecordingClearer : ScreenClearer {
    explicit RecordingClearer(RipTest& t) : test(t) {}
    void ClearScreenWithHeader(bool withTitle) override {
      test.clears.push_back(withTitle);
      test.terminal.TerminalClear();
    }
    RipTest& test;
  } clearer{*this};
};

// The answer "RIPSCRIP015400", cut at different places and delivered at different ticks.
struct SplitCase {
  const char* name;
  std::map<long, std::string> arrivals;
  bool rip;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class DetectRipTest : public RipTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(DetectRipTest, CollectsTheAnswerForTwoSeconds) {
  const SplitCase& c = GetParam();
  hooks.arrivals = c.arrivals;
  DetectRip(keys, caller, clearer);
  EXPECT_EQ(caller.rip, c.rip);
  EXPECT_EQ(clears, std::vector<bool>{false});
  EXPECT_EQ(fake.screen.RowText(1).substr(0, 18), "Detecting RIP.....");
  EXPECT_EQ(fake.screen.At(1, 1).attr, 12);
  EXPECT_EQ(fake.screen.RowText(2).substr(0, 15), c.rip ? "RIP Detected..." : std::string(15, ' '));
  if (c.rip) {
    EXPECT_EQ(fake.screen.At(1, 2).attr, 10);
  }
  // Whatever the terminal sent in time was read and dropped, not left for the first menu.
  EXPECT_TRUE(fake.link.fromCaller.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DetectRipTest,
    ::testing::Values(SplitCase{"Whole", {{3, "RIPSCRIP015400"}}, true},
                      SplitCase{"SplitInThree", {{2, "R"}, {9, "I"}, {30, "PSCRIP015400"}}, true},
                      SplitCase{"SplitAfterRI", {{5, "xxRI"}, {20, "P"}, {21, "SCRIP015400"}}, true},
                      SplitCase{"EchoOnly", {{1, "\x1b[!"}}, false},
                      SplitCase{"None", {}, false},
                      SplitCase{"TooLate", {{40, "RIPSCRIP015400"}}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RipTest, QueryGoesOutBeforeTheWait) {
  DetectRip(keys, caller, clearer);
  const std::string sent = Sent();
  EXPECT_EQ(sent.rfind("\r\n\x1b[!\r\n", 0), 0u) << sent;
}

TEST_F(RipTest, NoAnswerCostsTwoSecondsAndTheOneSecondPause) {
  DetectRip(keys, caller, clearer);
  // More than 36 ticks (2 s at 18.2 a second) of collecting, then 18 ticks of pause.
  EXPECT_EQ(TicksPassed(), 37 + 18);
}

TEST_F(RipTest, AnAnswerEndsTheCollectionAtOnce) {
  hooks.arrivals = {{4, "RIPSCRIP015400"}};
  DetectRip(keys, caller, clearer);
  EXPECT_TRUE(caller.rip);
  EXPECT_EQ(TicksPassed(), 4 + 18);
}

TEST_F(RipTest, AProbeOneSecondBeforeMidnightStillEndsTwoSecondsLater) {
  fake.clock.SetTicks(kTicksPerDay - 18);
  DetectRip(keys, caller, clearer);
  EXPECT_FALSE(caller.rip);
  EXPECT_EQ(TicksPassed(), 37 + 18);

  // An answer that arrives after midnight is still taken.
  caller.rip = false;
  fake.clock.SetTicks(kTicksPerDay - 2);
  fake.multitasker.releases = 0;
  hooks.arrivals = {{10, "RIPSCRIP015400"}};
  DetectRip(keys, caller, clearer);
  EXPECT_TRUE(caller.rip);
}

TEST_F(RipTest, TheDiscardTakesFiftyReadsAndNoMore) {
  hooks.arrivals = {{1, "RIP" + std::string(60, '.')}};
  DetectRip(keys, caller, clearer);
  EXPECT_TRUE(caller.rip);
  EXPECT_EQ(fake.link.fromCaller.size(), 10u);
}

// Scene files sent as CR LF lines whatever they used, then the footer; the local screen
// never shows them.
struct SceneCase {
  const char* name;
  std::string file;
  std::string lines;  // what the caller receives before the footer
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class SceneTest : public RipTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneTest, SendsLinesThenTheFooterToTheCallerOnly) {
  const SceneCase& c = GetParam();
  fake.files.files["QOVMAIN.RIP"] = c.file;
  const std::vector<std::string> before = LocalRows();
  SendRipScene(keys, "MAIN", clearer);
  EXPECT_EQ(Sent(), c.lines + "\r\n!|Y02000400|c0A\r\n!|@0080Vantrell v1.30\r\n!|#|#|#\r\n");
  EXPECT_EQ(LocalRows(), before);
  EXPECT_TRUE(clears.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SceneTest,
    ::testing::Values(SceneCase{"ThreeLfLines", "!|w1\n!|c02\n!|L0000\n", "!|w1\r\n!|c02\r\n!|L0000\r\n"},
                      SceneCase{"CrLfLines", "!|w1\r\n!|c02\r\n!|L0000\r\n", "!|w1\r\n!|c02\r\n!|L0000\r\n"},
                      SceneCase{"NoLastLineEnd", "!|w1\r\n!|c02", "!|w1\r\n!|c02\r\n"},
                      SceneCase{"EmptyLineKept", "a\n\nb\n", "a\r\n\r\nb\r\n"},
                      SceneCase{"LoneCrLines", "!|w1\r!|c02\r", "!|w1\r\n!|c02\r\n"},
                      SceneCase{"CrBeforeCrLfIsAnEmptyLine", "a\r\r\nb", "a\r\n\r\nb\r\n"},
                      SceneCase{"DosEndOfFile", "!|w1\r\n\x1a", "!|w1\r\n"},
                      SceneCase{"Empty", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RipTest, MissingSceneNamesTheFileAndWaitsForEnter) {
  fake.link.CallerTypes("x\r");
  SendRipScene(keys, "SORT", clearer);
  EXPECT_EQ(clears, std::vector<bool>{false});
  const std::string row = fake.screen.RowText(13);
  const std::size_t at = row.find("QOVSORT.RIP");
  ASSERT_NE(at, std::string::npos) << row;
  // Centred as ColourPrint centres: from column 40 - length / 2.
  const std::size_t first = row.find_first_not_of(' ');
  const std::size_t last = row.find_last_not_of(' ');
  EXPECT_EQ(static_cast<long>(first) + 1, 40 - static_cast<long>(last - first + 1) / 2) << row;
  EXPECT_EQ(fake.screen.At(static_cast<int>(first) + 1, 13).attr, 12);
  EXPECT_TRUE(fake.link.fromCaller.empty());  // both keys read: the pause took Enter
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("!|"), std::string::npos);
  EXPECT_EQ(fake.files.files.count("QOVSORT.RIP"), 0u);
}

TEST_F(RipTest, MissingSceneWithoutEnterKeepsWaiting) {
  fake.link.CallerTypes("x");
  EXPECT_THROW(SendRipScene(keys, "SORT", clearer), InputExhausted);
}

TEST_F(RipTest, ResetGoesToTheCallerOnly) {
  const std::vector<std::string> before = LocalRows();
  ResetRipScreen(terminal);
  EXPECT_EQ(Sent(), "\r\n!|*|1K|#|#|#\r\n");
  EXPECT_EQ(LocalRows(), before);
}

}  // namespace
}  // namespace brelk
