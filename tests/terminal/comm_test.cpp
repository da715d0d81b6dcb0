// Communications start-up, hang-up and exit on the fake platform.
#include "terminal/comm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "core/run_time_error.h"

namespace brelk {
namespace {

// Records the supervisor calls CommStartup makes, with how much the caller had been sent.
class RecordingHooks : public SupervisionHooks {
 public:
  // The link is held by reference, so it must outlive the hooks; CommTest declares fake_ before
  // hooks_ for that.
  explicit RecordingHooks(FakeLink& link) : link_(link) {}
  void TimeCheck() override {}
  // The byte count at the moment of the call is what lets a test tell whether the supervisor ran
  // before or after anything reached the caller.
  void IdleChecks() override { calls.push_back("IdleChecks sent=" + std::to_string(link_.sent.size())); }
  void IdleWait() override {}
  int SysopFunctionKey(int code) override { return code; }
  void StartClock(std::int32_t minutes) override { calls.push_back("StartClock " + std::to_string(minutes)); }
  std::vector<std::string> calls;

 private:
  FakeLink& link_;
};

class NoDtrLink : public FakeLink {
 public:
  // Only the answer about DTR changes; opening, sending and the record of DTR changes are still
  // those of FakeLink.
  bool HasDtr() const override { return false; }
};

class CommTest : public testing::Test {
 protected:
  // The members are all built before this body runs, so the address of hooks_ is good even though
  // it is declared last.
  CommTest() { terminal_.SetHooks(&hooks_); }

  // The settings of a caller whose drop file gave these texts.
  CommSettings Remote(std::string port = "2", std::string graphics = "1") {
    CallerRecord caller;
    caller.comPort = std::move(port);
    caller.graphics = std::move(graphics);
    caller.minutesLeft = "30";
    return CommSettingsFor(caller);
  }
  std::string Row(int row) const { return fake_.screen.RowText(row); }
  std::uint8_t AttrAt(int col, int row) const { return fake_.screen.At(col, row).attr; }
  // ExitToBbs ends the call by throwing, so coming back from it is itself a failure. FAIL returns
  // from the function it stands in, which is why this one is void.
  void ExpectEndOfCall() {
    try {
      comm_.ExitToBbs();
      FAIL() << "ExitToBbs returned";
    } catch (const EndOfCall& end) {
      EXPECT_EQ(end.exitCode, 0);
    }
  }

  // The order of these members matters: each is built from those above it, the platform from the
  // fake, the terminal from the platform and Comm from the terminal and the state.
  FakePlatform fake_;
  Platform platform_ = fake_.platform();
  Terminal terminal_{platform_};
  CallState state_;
  Comm comm_{terminal_, state_};
  RecordingHooks hooks_{fake_.link};
};

TEST_F(CommTest, RemoteStartupOpensThePortInCarrierWatchAndStartsTheClockBeforeClearing) {
  // A leftover text and an odd colour are put in place first, so that the blank row 5 and
  // attribute 7 checked below can only come from the start-up.
  fake_.screen.PutText(1, 5, "left over", 0x4F);
  terminal_.Interpreter().SetAttribute(0x1E);
  CommSettings s = Remote();
  s.irq = 0;
  comm_.CommStartup(s);

  EXPECT_TRUE(fake_.link.open);
  EXPECT_EQ(fake_.link.opened.port, 2);
  EXPECT_EQ(fake_.link.opened.irq, 0);
  EXPECT_EQ(fake_.link.opened.rate, 0);  // the line stays as the BBS left it
  EXPECT_FALSE(fake_.link.opened.fossil);
  EXPECT_EQ(fake_.link.carrierWatch, 1);
  EXPECT_EQ(comm_.PortNumber(), 2);
  EXPECT_FALSE(comm_.LocalCall());
  EXPECT_TRUE(state_.commStarted);
  EXPECT_EQ(terminal_.Emulation(), Emulation::kAnsi);
  // The clock is started with the 30 minutes of the caller record, and no byte had gone out when
  // the idle checks ran, so the clearing sequence comes after both.
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"StartClock 30", "IdleChecks sent=0"}));
  terminal_.Flush();
  EXPECT_EQ(fake_.link.TakeSent(), "\x1b[0m\x1b[2J");
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(terminal_.Interpreter().Attribute(), 7);
  EXPECT_EQ(fake_.screen.CursorRow(), 1);
}

TEST_F(CommTest, LocalCallTouchesNoPortWhateverTheHandleSays) {
  // Zero, nothing and a text that is no number all mean a local call.
  for (const char* port : {"0", "", "COM1"}) {
    CommSettings s = Remote(port, "0");
    // A handle alone must not make the call remote: the link's record keeps its handle of -1
    // because it is not opened.
    s.handle = 7;
    comm_.CommStartup(s);
    EXPECT_TRUE(comm_.LocalCall()) << port;
    EXPECT_FALSE(fake_.link.open);
    EXPECT_EQ(fake_.link.opened.port, 0);
    EXPECT_EQ(fake_.link.opened.handle, -1);
    EXPECT_EQ(fake_.link.carrierWatch, 0);
  }
  // A local call has no carrier to lose, so the link's state is not to count.
  fake_.link.carrier = false;
  EXPECT_FALSE(comm_.CarrierLost());
}

TEST_F(CommTest, TheDoor32HandleIsHandedToTheLink) {
  // The port number stays beside the handle, and both reach the link.
  CommSettings d = Remote("1");
  d.handle = 9;
  comm_.CommStartup(d);
  EXPECT_EQ(fake_.link.opened.port, 1);
  EXPECT_EQ(fake_.link.opened.handle, 9);
}

TEST_F(CommTest, FossilWantedWithoutADriverConnectsDirectly) {
  CommSettings s = Remote();
  // The fake link has no FOSSIL driver to offer, so the wish is given up, but the port is opened
  // all the same and its carrier watched.
  s.linkMode = LinkMode::kFossil;
  comm_.CommStartup(s);
  EXPECT_TRUE(fake_.link.open);
  EXPECT_FALSE(fake_.link.opened.fossil);
  EXPECT_EQ(fake_.link.carrierWatch, 1);
}

TEST_F(CommTest, PlainCallerStartupClearsWithAFormFeed) {
  comm_.CommStartup(Remote("2", "0"));
  terminal_.Flush();
  EXPECT_EQ(fake_.link.TakeSent(), "\f");
  // The colour after the clear depends on the caller: 3 for a plain one, 7 for an ANSI one.
  EXPECT_EQ(terminal_.Interpreter().Attribute(), 3);
}

TEST_F(CommTest, RemoteHangUpDropsDtrForFiftyFiveTicksAfterSendingWhatWasPending) {
  comm_.CommStartup(Remote());
  // The start-up's own clearing sequence is sent and thrown away, so that only what HangUp sends
  // is left to compare.
  terminal_.Flush();
  fake_.link.TakeSent();
  terminal_.TerminalWrite("bye");
  const std::int32_t before = fake_.clock.Ticks();
  comm_.HangUp();
  // The test does not flush here; HangUp has to do it itself, before DTR drops and the text can no
  // longer reach the caller.
  EXPECT_EQ(fake_.link.sent, "bye");
  // DTR is lowered and then raised again, so the line is usable after the wait.
  EXPECT_EQ(fake_.link.dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(fake_.clock.Ticks() - before, 55);
  EXPECT_EQ(Row(25).substr(32, 14), " Hanging Up...");
  EXPECT_EQ(Row(25).substr(0, 32), std::string(32, ' '));
  // 27 is 1B hex, bright cyan on blue. Both ends of the row have it, so the colour covers more
  // than the text.
  EXPECT_EQ(AttrAt(1, 25), 27);
  EXPECT_EQ(AttrAt(80, 25), 27);
}

// With no line to drop, the message appears but DTR is left alone and the clock does not move.
TEST_F(CommTest, LocalHangUpOnlyShowsItsMessage) {
  comm_.CommStartup(Remote("0"));
  const std::int32_t before = fake_.clock.Ticks();
  comm_.HangUp();
  EXPECT_TRUE(fake_.link.dtrChanges.empty());
  EXPECT_EQ(fake_.clock.Ticks(), before);
  EXPECT_EQ(Row(25).substr(32, 14), " Hanging Up...");
}

TEST_F(CommTest, HangUpOnALineWithoutDtrEndsItWithoutWaiting) {
  NoDtrLink link;
  // The platform is put together by hand to swap in the other link; the remaining parts are still
  // those of fake_.
  Platform p{fake_.screen,      fake_.presenters, fake_.keyboards, fake_.clock,   link,
             fake_.multitasker, fake_.shell,      fake_.files,     fake_.signals, fake_.inputs};
  Terminal terminal(p);
  Comm comm(terminal, state_);
  comm.CommStartup(Remote());
  const std::int32_t before = fake_.clock.Ticks();
  comm.HangUp();
  // DTR is asked to drop once and is not raised again, and with no drop to hold there is no wait.
  EXPECT_EQ(link.dtrChanges, std::vector<bool>{false});
  EXPECT_EQ(fake_.clock.Ticks(), before);
}

// A presenter that draws only when made to, as a console between its refreshes: what it shows
// last is what the last forced Present handed it.
class ForcedOnlyPresenter : public ScreenPresenter {
 public:
  void Present(const LocalScreen& screen, bool force) override {
    // Ordinary refreshes are ignored, so the strings below can hold the final screen only if the
    // exit forces a last Present.
    if (!force) return;
    top = screen.RowText(1);
    status = screen.RowText(25);
  }
  void Suspend() override {}
  void Resume() override {}
  bool HasConsole() const override { return false; }
  std::string top, status;
};

// The screen the call ended on is the last one every presenter shows, the status row's message
// with it; nothing tidies it away first.
TEST_F(CommTest, ExitShowsEveryPresenterTheLastScreenResetsColoursClosesAndEndsTheCall) {
  for (const char* port : {"2", "0"}) {
    SCOPED_TRACE(std::string("port ") + port);
    FakePlatform fake;
    Platform platform = fake.platform();
    Terminal terminal{platform};
    CallState state;
    Comm comm{terminal, state};
    ForcedOnlyPresenter watcher;
    fake.presenters.Attach(watcher);
    comm.CommStartup(Remote(port));
    // The text leaves bright red in force, so that the colour reset at the exit has something to
    // undo.
    terminal.TerminalWrite("\x1b[1;31mkept");
    terminal.Flush();
    comm.StatusRowMessage("No Carrier, Communication Lost.");
    // This discards the start-up output and the text itself; whatever is found afterwards was sent
    // by the exit.
    fake.link.TakeSent();
    EXPECT_THROW(comm.ExitToBbs(), EndOfCall);
    EXPECT_EQ(watcher.top.substr(0, 4), "kept");
    EXPECT_NE(watcher.status.find("No Carrier, Communication Lost."), std::string::npos) << watcher.status;
    // A difference here would mean that the screen was changed after it was last shown.
    EXPECT_EQ(fake.screen.RowText(25), watcher.status) << "the screen is left as it was shown";
    // Only the remote ANSI caller is sent a reset. The link is closed once in both cases, even
    // though the local call opened no port.
    EXPECT_EQ(fake.link.sent, std::string(port) == "0" ? "" : "\x1b[0m");
    EXPECT_EQ(fake.link.closes, 1);
    EXPECT_FALSE(fake.link.open);
    EXPECT_EQ(terminal.Interpreter().Attribute(), 7) << "the local colours reset";
  }
}

TEST_F(CommTest, PlainCallerExitSendsNoEscapeCodes) {
  comm_.CommStartup(Remote("2", "0"));
  terminal_.Flush();
  fake_.link.TakeSent();
  ExpectEndOfCall();
  EXPECT_EQ(fake_.link.sent, "");
}

// Nothing has been opened or set up, and the exit must still throw EndOfCall with code 0.
TEST_F(CommTest, ExitBeforeStartupStillEndsTheCall) { ExpectEndOfCall(); }

struct RowCase {
  std::string text;
  // The start is (80 - length) / 2 rounded down, and at least 1: 14 characters give 33, 31 give
  // 24, and 79 or more give 1. For the empty text the column does not matter, as nothing is
  // placed.
  int column;  // 1-based start
};

class StatusRow : public CommTest, public testing::WithParamInterface<RowCase> {};

TEST_P(StatusRow, ClearsRow25AndCentresTheText) {
  // A full row of marks shows up any cell that the message fails to clear.
  fake_.screen.PutText(1, 25, std::string(80, '#'), 0x07);
  comm_.StatusRowMessage(GetParam().text);
  std::string expected(80, ' ');
  // For the text of 90 characters, replace takes no more than the 80 that are there and puts in
  // the first 80, so the expected row keeps its width.
  expected.replace(static_cast<std::size_t>(GetParam().column - 1), GetParam().text.size(),
                   GetParam().text.substr(0, 80));
  EXPECT_EQ(Row(25), expected);
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrAt(col, 25), 27) << col;
  EXPECT_TRUE(fake_.link.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusRow,
                         testing::Values(RowCase{" Hanging Up...", 33}, RowCase{"", 1},
                                         RowCase{"No Carrier, Communication Lost.", 24},
                                         RowCase{std::string(79, 'x'), 1}, RowCase{std::string(80, 'y'), 1},
                                         RowCase{std::string(90, 'z'), 1}),
                         [](const auto& test) {
                           // Test names must be unique within the suite and made of letters and
                           // digits; the length tells apart the cases that share column 1.
                           return "Length" + std::to_string(test.param.text.size()) + "AtColumn" +
                                  std::to_string(test.param.column);
                         });

// The link is asked anew at each call, so a carrier that drops after the start-up is noticed.
TEST_F(CommTest, CarrierLostAsksTheLinkInARemoteCall) {
  comm_.CommStartup(Remote());
  EXPECT_FALSE(comm_.CarrierLost());
  fake_.link.carrier = false;
  EXPECT_TRUE(comm_.CarrierLost());
}

}  // namespace
}  // namespace brelk
