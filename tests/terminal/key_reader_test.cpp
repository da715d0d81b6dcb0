// The key reader and field editor against the fake keyboard and link: key codes from byte
// tables, the sysop-key hand-over, waits that flush first and never spin, and EditField.
#include "terminal/key_reader.h"

#include <gtest/gtest.h>

#include "terminal_fixture.h"

namespace brelk {
namespace {

using term_test::Esc;
using term_test::InputExhausted;
using term_test::TerminalTest;

class KeyReaderTest : public TerminalTest {
 protected:
  KeyReaderTest() { Supervise(); }
  // Every key code the caller's bytes give, until the input runs out.
  std::vector<int> CallerKeys(std::string_view bytes, int upperCase) {
    const KeyCase keyCase = upperCase != 0 ? KeyCase::kUpper : KeyCase::kAsTyped;
    fake.link.CallerTypes(bytes);
    std::vector<int> codes;
    try {
      for (;;) codes.push_back(keys.GetKey(keyCase));
    } catch (const InputExhausted&) {
    }
    return codes;
  }
};

struct CallerRow {
  const char* name;
  std::string bytes;
  bool rip;
  int upperCase;
  std::vector<int> want;
};

class CallerBytesTest : public KeyReaderTest {
 protected:
  void Expect(const std::vector<CallerRow>& rows) {
    for (const CallerRow& r : rows) {
      SCOPED_TRACE(r.name);
      caller.rip = r.rip;
      EXPECT_EQ(CallerKeys(r.bytes, r.upperCase), r.want);
      EXPECT_TRUE(hooks.sysopKeys.empty());
    }
  }
};

// The keys a screen takes from a caller, in the forms xterm, PuTTY, GNOME Terminal, rxvt, tmux
// and the Linux console send them: arrows keep the ESC [ A..D codes, the editing keys arrive as
// the local keyboard's extended keys.
TEST_F(CallerBytesTest, CursorAndEditingKeysInEveryForm) {
  using namespace key;
  Expect({
      {"cursor keys", Esc("[A") + Esc("[B") + Esc("[C") + Esc("[D"), false, 0, {-65, -66, -67, -68}},
      {"cursor keys in application mode", Esc("OA") + Esc("OB") + Esc("OC") + Esc("OD"), false, 0,
       {-65, -66, -67, -68}},
      {"Shift with a cursor key is the key", Esc("[1;2A") + Esc("[1;2B"), false, 0, {-65, -66}},
      {"Home and End, xterm", Esc("[H") + Esc("[F") + Esc("OH") + Esc("OF"), false, 0, {kHome, kEnd, kHome, kEnd}},
      {"Home and End, VT220 and rxvt", Esc("[1~") + Esc("[4~") + Esc("[7~") + Esc("[8~"), false, 0,
       {kHome, kEnd, kHome, kEnd}},
      {"Insert, Delete, Page Up, Page Down", Esc("[2~") + Esc("[3~") + Esc("[5~") + Esc("[6~"), false, 0,
       {kIns, kDel, kPgUp, kPgDn}},
      {"Shift-Delete (xterm) and Shift-Page Down (rxvt)", Esc("[3;2~") + Esc("[6$"), false, 0, {kDel, kPgDn}},
      {"keypad Enter in application mode", Esc("OM"), false, 0, {13}},
      {"the final byte is never upper-cased", Esc("[H") + "h", false, 1, {kHome, 'H'}},
  });
}

// Sequences that name nothing a screen takes are read whole and give nothing: not one of their
// bytes is typed. The "z" after each shows where reading goes on.
TEST_F(CallerBytesTest, OtherSequencesAreSwallowedWhole) {
  Expect({
      {"F1-F4, xterm", Esc("OP") + Esc("OQ") + Esc("OR") + Esc("OS") + "z", false, 0, {'z'}},
      {"F1-F4, VT220 and PuTTY", Esc("[11~") + Esc("[12~") + Esc("[13~") + Esc("[14~") + "z", false, 0, {'z'}},
      {"F5-F12", Esc("[15~") + Esc("[17~") + Esc("[18~") + Esc("[21~") + Esc("[24~") + "z", false, 0, {'z'}},
      {"F1-F5, Linux console", Esc("[[A") + Esc("[[C") + Esc("[[E") + "z", false, 0, {'z'}},
      {"modified function keys", Esc("[1;2P") + Esc("O5R") + Esc("[15;5~") + "z", false, 0, {'z'}},
      {"Ctrl and Alt with cursor and editing keys", Esc("[1;5D") + Esc("[1;3A") + Esc("[5;5~") + Esc("[6;3~") + "z",
       false, 0, {'z'}},
      {"Shift-Tab", Esc("[Z") + "z", false, 0, {'z'}},
      {"a late cursor report and a device report", Esc("[24;80R") + Esc("[?1;2c") + "z", false, 0, {'z'}},
      {"an intermediate byte", Esc("[2 q") + "z", false, 0, {'z'}},
      {"the old ESC [ x codes of F1-F6", Esc("[;") + Esc("[=A") + Esc("[@") + "z", false, 0, {'z'}},
      {"unknown finals", Esc("[a") + Esc("[99~") + Esc("Ox") + "z", false, 1, {'Z'}},
      {"parameters however long", Esc("[" + std::string(200, '9') + ";" + std::string(200, '1') + "~") + "z", false,
       0, {'z'}},
  });
}

TEST_F(CallerBytesTest, OrdinaryBytesEscAndTheEdges) {
  Expect({
      {"ESC then a letter", Esc("x"), false, 0, {120}},
      {"ESC then a letter, upper-cased", Esc("x"), false, 1, {88}},
      {"ESC ESC [ B", Esc(Esc("[B")), false, 0, {-66}},
      {"ESC in a sequence starts a new one", Esc("[1") + Esc("[A"), false, 0, {-65}},
      {"a control byte cuts a sequence short and is a key", Esc("[1\r") + Esc("O\x1a"), false, 0, {13, 26}},
      {"a byte above 127 cuts a sequence short", Esc("[\xe4"), false, 0, {0xe4}},
      {"upper-casing is ASCII only", "\xe4z", false, 1, {0xe4, 90}},
      {"1 and 255 are ignored", "\x01\xffz", false, 0, {122}},
      {"ignored bytes inside a sequence", Esc("\x01[\xff") + "6\x01~", false, 0, {key::kPgDn}},
      {"Backspace is 8 however it comes", "a\r\b\x7f", false, 0, {97, 13, 8, 8}},
      {"RIP redraw", "//R", true, 0, {18}},
      {"RIP Ctrl-C and Ctrl-Z buttons", "//A//S", true, 0, {3, 26}},
      {"RIP button after a lone ESC", Esc("//R"), true, 0, {18}},
      {"RIP other third byte is an ordinary key", "//q", true, 1, {'Q'}},
      {"one slash loses the next byte", "/xy", true, 0, {47, 'y'}},
      {"slashes outside RIP mode", "//R", false, 0, {47, 47, 82}},
  });
}

// A sequence whose bytes arrive in two parts, the rest while the reader waits, is read as if it
// came at once, at every place it can be cut.
TEST_F(KeyReaderTest, ASequenceSplitAcrossTwoArrivals) {
  struct Case {
    std::string bytes;
    std::vector<int> want;
  };
  for (const Case& c : {Case{Esc("[6~") + "z", {key::kPgDn, 'z'}}, Case{Esc("[1;2A"), {key::kCallerUp}},
                        Case{Esc("OP") + "z", {'z'}}, Case{Esc("[[B") + "z", {'z'}},
                        Case{Esc("x"), {'x'}} /* a lone Esc, then a key */}) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(c.bytes.substr(1) + " cut after " + std::to_string(cut));
      hooks.atWait = [&](int wait) {
        if (wait == 2) fake.link.CallerTypes(c.bytes.substr(cut));
      };
      hooks.idleWaits = 0;
      EXPECT_EQ(CallerKeys(c.bytes.substr(0, cut), 0), c.want);
    }
  }
}

// A sysop key that comes between the bytes of a caller's sequence is returned, and the rest of
// the sequence is still read as its rest by the next call, not typed.
TEST_F(KeyReaderTest, ASysopKeyBetweenTheBytesOfACallersSequence) {
  hooks.atWait = [&](int wait) {
    if (wait != 2) return;
    fake.keyboard.Type("l");
    fake.link.CallerTypes("6~");
  };
  fake.link.CallerTypes(Esc("["));
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'l');
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), key::kPgDn);
}

TEST_F(KeyReaderTest, ASysopEscIsNoKeyAndStartsNoSequence) {
  fake.keyboard.Type("\x1b");
  fake.keyboard.Type("[");
  fake.link.CallerTypes("A");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), '[');
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'A');
}

TEST_F(KeyReaderTest, RipSlashAtTheEndOfInputWaitsOnlyBriefly) {
  caller.rip = true;
  EXPECT_EQ(CallerKeys("/", 0), std::vector<int>{47});
  EXPECT_LE(fake.multitasker.releases, 4);
}

TEST_F(KeyReaderTest, LocalKeys) {
  fake.keyboard.PressExtended(scan::kUp);
  fake.keyboard.PressExtended(scan::kDown);
  fake.keyboard.Type("q");
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), -72);
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), -80);
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), 'Q');
}

TEST_F(KeyReaderTest, LocalKeysComeBeforeCallerBytes) {
  fake.link.CallerTypes("c");
  fake.keyboard.Type("l");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'l');
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'c');
}

TEST_F(KeyReaderTest, SysopFunctionKeysAreHandedOver) {
  for (std::uint8_t s : {scan::kF1, scan::kF2, scan::kF3, scan::kF4, scan::kF6}) fake.keyboard.PressExtended(s);
  fake.keyboard.PressExtended(scan::kF5);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -59);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -60);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -61);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -62);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 18);   // after the chat the screen redraws
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -63);  // F5 is not a sysop key
  EXPECT_EQ(hooks.sysopKeys, (std::vector<int>{-59, -60, -61, -62, -64}));
}

// Every key the reader hands over, with its source, until the input runs out.
std::vector<InputKey> AllInput(KeyReader& keys) {
  std::vector<InputKey> got;
  try {
    for (;;) got.push_back(keys.ReadInput());
  } catch (const InputExhausted&) {
  }
  return got;
}

TEST_F(KeyReaderTest, KeysOfEverySourceKeepTheirSourceAndTheirOrder) {
  fake.AttachSecondConsole();
  fake.link.CallerTypes("c\x1b");
  fake.secondKeyboard.Type("x");
  fake.secondKeyboard.PressExtended(scan::kUp);
  fake.keyboard.Type("l");
  fake.keyboard.PressExtended(scan::kF3);
  fake.secondKeyboard.Type("y");
  constexpr KeySource kCaller = KeySource::kCaller, kLocal = KeySource::kLocalConsole,
                      kAttached = KeySource::kAttachedConsole;
  // Sysop keyboards in attach order, each emptied in turn, then the caller's bytes.
  const std::vector<InputKey> want = {
      {kLocal, 'l', 0, false},    {kLocal, 0, scan::kF3, false}, {kAttached, 'x', 0, false},
      {kAttached, 0, scan::kUp, false}, {kAttached, 'y', 0, false}, {kCaller, 'c', 0, false},
      {kCaller, 0x1b, 0, false},
  };
  EXPECT_EQ(AllInput(keys), want);
  EXPECT_TRUE(hooks.sysopKeys.empty());  // ReadInput hands sysop keys over as typed
}

// The caller's F1-F6, in every form a terminal sends them, are swallowed by the reader: the
// sysop-key hand-over never sees a caller's key, so no code of the caller's can pass for a
// sysop's F3.
TEST_F(KeyReaderTest, SysopKeysActForEitherConsoleAndNeverForTheCaller) {
  fake.AttachSecondConsole();
  fake.secondKeyboard.PressExtended(scan::kF3);
  fake.secondKeyboard.PressExtended(scan::kF6);
  fake.link.CallerTypes(Esc("OP") + Esc("[12~") + Esc("OR") + Esc("[13~") + Esc("[[C") + Esc("[1;2R") +
                        Esc("OS") + Esc("[17~") + "z");
  fake.keyboard.PressExtended(scan::kF4);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -62);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -61);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 18);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'z');
  EXPECT_EQ(hooks.sysopKeys, (std::vector<int>{-62, -61, -64}));
}

TEST_F(KeyReaderTest, ADetachedKeyboardIsNoLongerRead) {
  fake.AttachSecondConsole();
  fake.secondKeyboard.Type("ab");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'a');
  fake.DetachSecondConsole();
  EXPECT_FALSE(keys.KeyAvailable());
  EXPECT_EQ(keys.PollKey(), "");
  EXPECT_EQ(fake.secondKeyboard.Pending(), 1u);  // left where it was
  fake.AttachSecondConsole();
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), 'B');
}

TEST_F(TerminalTest, SysopKeysWithoutSupervisorAreReturnedAsTheyAre) {
  fake.keyboard.PressExtended(scan::kF6);
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -64);
}

TEST_F(KeyReaderTest, AltKeysThatReachTheReaderAreDropped) {
  fake.keyboard.PressAlt(scan::kAltX);
  fake.keyboard.Type("n");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'n');
  EXPECT_TRUE(hooks.sysopKeys.empty());
}

// An Alt key typed after the wait's idle checks looked, just before the read, still reaches them:
// a sysop's Alt-H must never be lost to that moment.
TEST_F(KeyReaderTest, AnAltKeyAtTheReadGoesToTheIdleChecks) {
  Supervise();
  fake.keyboard.PressAlt(scan::kAltH);
  const int before = hooks.idleChecks;
  EXPECT_FALSE(keys.PollInput().has_value());
  EXPECT_EQ(hooks.idleChecks, before + 1);
}

TEST_F(KeyReaderTest, LoneEscapeFallsBackToTheIdleWait) {
  // The caller sends ESC and goes silent: the reader must go back to the supervised wait
  // (carrier and inactivity checks) instead of polling for ever.
  fake.link.CallerTypes(Esc(""));
  EXPECT_THROW(keys.GetKey(KeyCase::kAsTyped), InputExhausted);
  EXPECT_EQ(hooks.idleWaits, 2);
}

TEST_F(KeyReaderTest, EscapeSequencePolledWithoutWaiting) {
  fake.link.CallerTypes(Esc("[B"));
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), -66);
  EXPECT_EQ(hooks.idleWaits, 1);
}

TEST_F(KeyReaderTest, OutputIsFlushedBeforeEveryWait) {
  UseAnsi();
  terminal.TerminalWrite("Your choice? ");
  fake.link.CallerTypes("y");
  EXPECT_EQ(keys.GetKey(KeyCase::kUpper), 'Y');
  EXPECT_EQ(hooks.heldBackAtWait, std::vector<std::size_t>{0});
  EXPECT_EQ(hooks.sentBeforeWait, "Your choice? ");
  EXPECT_EQ(fake.presenter.forced, 1);
}

TEST_F(KeyReaderTest, PollKeyAndKeyAvailable) {
  EXPECT_EQ(keys.PollKey(), "");
  EXPECT_FALSE(keys.KeyAvailable());
  fake.keyboard.PressExtended(scan::kLeft);
  fake.link.CallerTypes("z");
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_EQ(keys.PollKey(), std::string({'\0', static_cast<char>(75)}));
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_EQ(keys.PollKey(), "z");
  EXPECT_EQ(hooks.timeChecks, 3);
  EXPECT_EQ(hooks.idleChecks, 3);
}

TEST_F(TerminalTest, LocalCallHasNoCallerBytes) {
  fake.link.CallerTypes("z");
  fake.link.Close();
  EXPECT_EQ(keys.PollKey(), "");
  EXPECT_FALSE(keys.KeyAvailable());
}

// A multitasker that lets a key arrive after a number of releases, to watch the unsupervised
// wait give up the processor between looks.
class KeyAfterReleases : public Multitasker {
 public:
  KeyAfterReleases(FakeKeyboard& keyboard, int after) : keyboard_(keyboard), after_(after) {}
  int DetectEnvironment() override { return 0; }
  void ReleaseTimeSlice() override {
    if (++releases == after_) keyboard_.Type("k");
  }
  int releases = 0;

 private:
  FakeKeyboard& keyboard_;
  int after_;
};

TEST(KeyReaderUnsupervised, WaitsByGivingUpTheProcessor) {
  FakePlatform fake;
  KeyAfterReleases multitasker(fake.keyboard, 5);
  Platform withMultitasker = fake.With(multitasker);
  fake.link.Open(LinkOpenSettings{.port = 1});
  Terminal terminal(withMultitasker);
  CallerRecord caller;
  KeyReader keys(terminal, caller);
  terminal.TerminalWrite("prompt");
  EXPECT_EQ(keys.GetKey(KeyCase::kAsTyped), 'k');
  EXPECT_EQ(multitasker.releases, 5);
  EXPECT_EQ(fake.link.sent, "prompt");
}

class EditFieldTest : public KeyReaderTest {
 protected:
  EditFieldTest() { UseAnsi(); }
  // Edits value at column 10, row 4 after the label "Name: " in colour 14.
  std::string Edit(std::string value, int maxLen) {
    exitCode = FieldExit{};
    returned = keys.EditField("Name: ", value, maxLen, Pos{10, 4}, PcColour::kYellow, exitCode);
    EXPECT_EQ(returned, value);  // the argument holds the result too
    return value;
  }
  std::string Field(int width) { return Row(4).substr(15, static_cast<std::size_t>(width)); }
  FieldExit exitCode{};
  std::string returned;
};

TEST_F(EditFieldTest, TypingEchoesAndEnterEnds) {
  fake.link.CallerTypes("ab\r");
  EXPECT_EQ(Edit("", 5), "ab");
  EXPECT_EQ(exitCode, FieldExit::kEnter);
  EXPECT_EQ(Row(4).substr(9, 12), "Name: ab    ");
  EXPECT_EQ(fake.screen.At(10, 4).attr, 0x0E);
  EXPECT_EQ(fake.screen.At(16, 4).attr, 0x0E);  // shown again in the label colour
  const std::string sent = Sent();
  EXPECT_NE(sent.find(Esc("[4;10H") + Esc("[40m") + Esc("[1m") + Esc("[33m") + "Name: " + Esc("[44m") + Esc("[1m") +
                      Esc("[37m") + "     "),
            std::string::npos);
  EXPECT_NE(sent.find(Esc("[4;16H") + "a" + Esc("[4;17H") + "b"), std::string::npos);
}

TEST_F(EditFieldTest, ExitCodes) {
  struct Row {
    const char* name;
    std::string callerBytes;
    std::uint8_t localScan;
    FieldExit want;
  };
  using enum FieldExit;
  for (const Row& r : {Row{"caller up", Esc("[A"), 0, kUp}, Row{"local up", "", scan::kUp, kUp},
                       Row{"caller down", Esc("[B"), 0, kDown}, Row{"local down", "", scan::kDown, kDown},
                       Row{"enter", "\r", 0, kEnter}, Row{"ctrl-z", "\x1a", 0, kCtrlZ}, Row{"ctrl-r", "\x12", 0, kCtrlR},
                       Row{"ctrl-c", "\x03", 0, kCtrlC}, Row{"other keys go on", "\t" + Esc("[C") + "\r", 0, kEnter}}) {
    SCOPED_TRACE(r.name);
    fake.link.CallerTypes(r.callerBytes);
    if (r.localScan != 0) fake.keyboard.PressExtended(r.localScan);
    EXPECT_EQ(Edit("keep", 8), "keep");
    EXPECT_EQ(exitCode, r.want);
  }
}

// Backspace as 8 (Ctrl-H) and as 127, which xterm, PuTTY, GNOME Terminal, tmux and the Linux
// console send for the key.
TEST_F(EditFieldTest, BackspaceRubsOutAndDoesNothingWhenEmpty) {
  for (const std::string bs : {"\b", "\x7f"}) {
    SCOPED_TRACE(static_cast<int>(bs[0]));
    fake.link.CallerTypes(bs + bs + "xy" + bs + "\r");
    EXPECT_EQ(Edit("", 4), "x");
    EXPECT_EQ(Field(4), "x   ");
    fake.link.TakeSent();
    fake.link.CallerTypes(bs + "\r");
    EXPECT_EQ(Edit("ab", 4), "a");
    EXPECT_NE(Sent().find(Esc("[4;18H") + "\b \b"), std::string::npos);
    fake.link.CallerTypes("Lihg" + bs + bs + "ght\r");
    EXPECT_EQ(Edit("", 8), "Light");
    EXPECT_EQ(Field(8), "Light   ");
  }
}

TEST_F(EditFieldTest, KeysOutsidePrintableAsciiAreNotInserted) {
  fake.keyboard.PressExtended(scan::kDel);
  fake.keyboard.Type("\r");
  EXPECT_EQ(Edit("", 5), "");
  EXPECT_EQ(exitCode, FieldExit::kEnter);
  fake.link.CallerTypes("\x80\xfe\x1f" + Esc("[3~") + Esc("[H") + Esc("[4~") + Esc("OP") + "\r");
  EXPECT_EQ(Edit("", 5), "");
  EXPECT_EQ(Field(5), "     ");
}

TEST_F(EditFieldTest, FullFieldIgnoresKeys) {
  fake.link.CallerTypes("d\r");
  EXPECT_EQ(Edit("abc", 3), "abc");
}

TEST_F(EditFieldTest, OneCharacterFieldTakesAKeyAtOnceWhenFull) {
  fake.link.CallerTypes("y");
  EXPECT_EQ(Edit("x", 1), "y");
  EXPECT_EQ(exitCode, FieldExit::kEnter);
  EXPECT_EQ(Field(1), "y");
}

TEST_F(EditFieldTest, EmptyOneCharacterFieldWaitsAfterTheKey) {
  fake.link.CallerTypes("y");
  std::string value;
  FieldExit code{};
  EXPECT_THROW(keys.EditField("? ", value, 1, Pos{1, 2}, PcColour::kLightGrey, code), InputExhausted);
  EXPECT_EQ(value, "y");
  EXPECT_EQ(Row(2).substr(0, 3), "? y");
}

TEST_F(EditFieldTest, PlainCallerGetsNoEscapes) {
  UsePlain();
  fake.link.CallerTypes("hi\r");
  EXPECT_EQ(Edit("", 3), "hi");
  EXPECT_EQ(Sent().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace brelk
