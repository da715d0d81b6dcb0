// The caller's character set: CP437 to UTF-8 by byte class, one write per flush with the RIP
// stream untouched, UTF-8 read back below the key reader (typographic punctuation as its
// typewriter form), cursor reports taken out of the input, the UTF-8 probe's decision and
// accented field input.
#include "terminal/caller_charset.h"

#include <gtest/gtest.h>

#include "terminal/key_reader.h"
#include "terminal/rip_graphics.h"
#include "terminal_fixture.h"

namespace brelk {
namespace {

using term_test::Esc;
using term_test::InputExhausted;
using term_test::TerminalTest;

// The translation is appended, so each call starts from an empty string and the result holds
// nothing but the form of its own argument.
std::string Utf8(std::string_view cp437) {
  std::string out;
  AppendCallerUtf8(out, cp437);
  return out;
}

TEST(AppendCallerUtf8, ByteClasses) {
  struct Case {
    const char* name;
    std::string cp437;
    std::string wire;
  };
  // Hex escapes take as many hex digits as follow, so a literal is split wherever a letter such as
  // b comes after one: "\x16b" would be read as a single escape. The row holding a NUL gives its
  // length, 6, because the text would otherwise end at its first byte.
  const Case cases[] = {
      {"printable ASCII", "Main Menu ~`|^", "Main Menu ~`|^"},
      {"controls pass", "\r\n\b\a\t\f", "\r\n\b\a\t\f"},
      {"the bytes the local screen skips pass", "a\x16" "b\x19" "c", "a\x16" "b\x19" "c"},
      {"escape sequences pass whole", Esc("[0m") + Esc("[12;40H") + Esc("[K") + Esc("[!") + Esc("[6n"),
       Esc("[0m") + Esc("[12;40H") + Esc("[K") + Esc("[!") + Esc("[6n")},
      {"the menu pointer", "\x10", "\u25ba"},
      {"other control glyphs", std::string("\x00\x01\x0e\x1a\x1f\x7f", 6), " \u263a\u266b\u2192\u25bc\u2302"},
      {"double box", "\xc9\xcd\xbb\xba\xc8\xbc", "\u2554\u2550\u2557\u2551\u255a\u255d"},
      {"single box and rules", "\xda\xc4\xbf\xb3\xc0\xd9\xc5", "\u250c\u2500\u2510\u2502\u2514\u2518\u253c"},
      {"blocks and shadows", "\xb0\xb1\xb2\xdb\xdc\xdf\xfe", "\u2591\u2592\u2593\u2588\u2584\u2580\u25a0"},
      {"accents and signs", "\x82\x90\xa4\x9c\xe1\xf8\xff", "\u00e9\u00c9\u00f1\u00a3\u00df\u00b0\u00a0"},
      {"glyphs inside coloured text", Esc("[1m") + "\x10 \xaf" + Esc("[0m"), Esc("[1m") + "\u25ba \u00bb" + Esc("[0m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8(c.cp437), c.wire);
  }
  // Every byte has a form; each glyph is one character, so it takes one cell, as on the local
  // screen (which skips 22 and 25).
  for (int b = 0; b < 256; ++b) {
    // Building the string from a count and a character keeps byte 0 in the loop; taken from a C
    // string it would be empty.
    const std::string wire = Utf8(std::string(1, static_cast<char>(b)));
    // An assertion that stops the test, so that DecodeOne below is not asked to read an empty
    // string.
    ASSERT_FALSE(wire.empty()) << b;
    // The decoder must use up the whole result with one character; a byte that became two
    // characters would leave some of it over.
    EXPECT_EQ(utf8::DecodeOne(wire).used, wire.size()) << b;
  }
}

// UTF-8 is chosen only on full evidence: two reports on the same row, the second exactly one
// column after the first, as with 19 and 20. Anything else, silence included, leaves the caller on
// CP437.
TEST(CharsetFromCursorReports, Decision) {
  struct Case {
    const char* name;
    // A Pos holds the column first, while a report on the wire gives the row first: ESC [ 1;19 R
    // is {19, 1}.
    std::vector<Pos> reports;
    CallerCharset want;
  };
  const Case cases[] = {
      {"one column", {{19, 1}, {20, 1}}, CallerCharset::kUtf8},
      {"three columns", {{19, 1}, {22, 1}}, CallerCharset::kCp437},
      {"no answer", {}, CallerCharset::kCp437},
      {"one answer only", {{19, 1}}, CallerCharset::kCp437},
      {"did not move", {{19, 1}, {19, 1}}, CallerCharset::kCp437},
      {"moved to another row", {{80, 1}, {1, 2}}, CallerCharset::kCp437},
      {"two columns (a wide glyph)", {{19, 1}, {21, 1}}, CallerCharset::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharsetFromCursorReports(c.reports), c.want);
  }
}

class CharsetLinkTest : public TerminalTest {
 protected:
  // This is the terminal's own link, so SetCharset on the terminal changes what it reads, and a
  // half-read character or report lasts from one ReadAll to the next.
  CharsetLink& link() { return terminal.CallerInput(); }
  // What the key reader's side of the link reads, each string delivered as one arrival.
  std::string ReadAll(const std::vector<std::string>& arrivals) {
    std::string out;
    // The link is read dry before the next string arrives. Where the list is split is therefore
    // where a sequence is cut, and bytes the link is still holding back make ByteReceived false
    // until more come.
    for (const std::string& bytes : arrivals) {
      fake.link.CallerTypes(bytes);
      while (link().ByteReceived()) out += static_cast<char>(link().ReadByte());
    }
    return out;
  }
};

TEST_F(CharsetLinkTest, CursorReportsLeaveTheInput) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;
    std::string input;
    std::vector<Pos> reports;
  };
  // In the ESC ESC row the second ESC starts a new sequence, so the first goes on as a key and ESC
  // [ 2;3 R still counts, as column 3, row 2. A sequence that fails to be a report must come out
  // with all its bytes in order.
  const Case cases[] = {
      {"two reports", {Esc("[1;19R") + Esc("[1;20R")}, "", {{19, 1}, {20, 1}}},
      {"split across reads", {"\x1b", "[1", ";1", "9R\x1b[", "1;22", "R"}, "", {{19, 1}, {22, 1}}},
      {"keys around them stay", {"a" + Esc("[1;19R") + "b" + Esc("[A")}, "ab" + Esc("[A"), {{19, 1}}},
      {"garbage goes on as input", {Esc("[1;x") + Esc("[;5R") + Esc("[12R")}, Esc("[1;x") + Esc("[;5R") + Esc("[12R"), {}},
      {"ESC ESC", {Esc(Esc("[2;3R"))}, Esc(""), {{3, 2}}},
      {"only the reports expected", {Esc("[1;1R") + Esc("[2;2R") + Esc("[3;3R")}, Esc("[3;3R"), {{1, 1}, {2, 2}}},
      {"row or column 0 is typing", {Esc("[0;3R") + Esc("[4;0R")}, Esc("[0;3R") + Esc("[4;0R"), {}},
      {"a number past six digits is typing", {Esc("[1234567;1R")}, Esc("[1234567;1R"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own link over the same fake line, so that no held start and no count of
    // reports still expected reaches the next case.
    CharsetLink fresh(fake.link, fake.clock);
    // With two expected, the third report in "only the reports expected" is passed on as input.
    fresh.ExpectCursorReports(2);
    std::string input;
    // The clock stands still between the pieces, so no held start can time out here.
    for (const std::string& bytes : c.arrivals) {
      fake.link.CallerTypes(bytes);
      while (fresh.ByteReceived()) input += static_cast<char>(fresh.ReadByte());
    }
    EXPECT_EQ(input, c.input);
    EXPECT_EQ(fresh.CursorReports(), c.reports);
  }
}

// A report comes in one write; what waits longer for the rest of one is the caller's typing.
TEST_F(CharsetLinkTest, AStartLeftWaitingGoesOnAsInput) {
  link().ExpectCursorReports(1);
  EXPECT_EQ(ReadAll({"\x1b"}), "");
  // The wait is counted from the latest piece, not from the first ESC: two waits, each one tick
  // short of the limit, still let the report complete.
  fake.clock.Advance(CharsetLink::kReportGapTicks - 1);
  EXPECT_EQ(ReadAll({"[1"}), "");
  fake.clock.Advance(CharsetLink::kReportGapTicks - 1);
  EXPECT_EQ(ReadAll({";19R"}), "") << "a report in pieces close together is still taken";
  EXPECT_EQ(link().CursorReports(), (std::vector<Pos>{{19, 1}}));
  // The finished report used up the one expected, so another has to be announced before a start is
  // held back again.
  link().ExpectCursorReports(1);
  EXPECT_EQ(ReadAll({"\x1b["}), "");
  // Waiting exactly kReportGapTicks is already enough to give the start up.
  fake.clock.Advance(CharsetLink::kReportGapTicks);
  // The empty arrival brings no bytes; what is read is the held ESC [ released by the passing of
  // time alone.
  EXPECT_EQ(ReadAll({""}), Esc("["));
}

TEST_F(CharsetLinkTest, NothingExpectedNothingTaken) {
  // Without SetCharset the two bytes of the accented letter also come through unchanged, not
  // joined into one.
  EXPECT_EQ(ReadAll({Esc("[1;19R") + "\xc3\xa9"}), Esc("[1;19R") + "\xc3\xa9");
  EXPECT_TRUE(link().CursorReports().empty());
}

TEST_F(CharsetLinkTest, Utf8InputComesBackAsCp437) {
  terminal.SetCharset(CallerCharset::kUtf8);
  // The shade character is complete only with its third byte in the next arrival, and then reads
  // as B0. The euro sign has no CP437 form and vanishes without harming the cursor key behind it.
  // The lone C3 is dropped when q shows that it will not be finished, and q itself is kept.
  EXPECT_EQ(ReadAll({"Ren\xc3\xa9 ", "\xe2\x96", "\x91", "\xe2\x82\xac" + Esc("[B"), "\xc3", "q"}),
            "Ren\x82 \xb0" + Esc("[B") + "q");
  terminal.SetCharset(CallerCharset::kCp437);
  EXPECT_EQ(ReadAll({"\xc3\xa9"}), "\xc3\xa9");
}

// Typographic punctuation a UTF-8 terminal or a phone keyboard sends, in one arrival and cut
// into pieces anywhere: its typewriter form, the ellipsis three bytes, never a double blank.
TEST_F(CharsetLinkTest, PunctuationCp437LacksComesAsItsTypewriterForm) {
  terminal.SetCharset(CallerCharset::kUtf8);
  struct Case {
    const char* name;
    std::string typed;
    std::string read;
  };
  // The no-break space reads as an ordinary blank although CP437 has one at FF, which is sent out
  // as U+00A0, so input is not a plain reversal of output here.
  const Case cases[] = {
      {"en and em dash", "a \xe2\x80\x93 b\xe2\x80\x94" "c", "a - b-c"},
      {"curly and low single quotes", "\xe2\x80\x98it\xe2\x80\x99s\xe2\x80\x9a", "'it's'"},
      {"curly and low double quotes", "\xe2\x80\x9cHi\xe2\x80\x9d \xe2\x80\x9eHo", "\"Hi\" \"Ho"},
      {"ellipsis", "Wait\xe2\x80\xa6!", "Wait...!"},
      {"no-break and narrow spaces", "1\xc2\xa0" "2\xe2\x80\xaf" "3", "1 2 3"},
      {"no near form: still dropped", "x\xe2\x80\xa2y\xe2\x82\xac", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll({c.typed}), c.read);
    std::vector<std::string> bytes;
    // The second pass cuts every character at each of its bytes, on the same link, so the first
    // pass must have left nothing half read.
    for (const char b : c.typed) bytes.emplace_back(1, b);
    EXPECT_EQ(ReadAll(bytes), c.read) << "one byte per arrival";
  }
  // The ellipsis's three dots are three bytes ready at once, before the next character comes.
  fake.link.CallerTypes("\xe2\x80\xa6");
  // Nothing is typed after the ellipsis, so ByteReceived has to stay true until the third dot is
  // read.
  std::string dots;
  while (link().ByteReceived()) dots += static_cast<char>(link().ReadByte());
  EXPECT_EQ(dots, "...");
}

// Found by fuzzing: a lead byte cut off by a report's Esc was finished by the byte after the
// report, giving a character the caller never sent.
TEST_F(CharsetLinkTest, ACharacterCutOffByAnEscIsDropped) {
  terminal.SetCharset(CallerCharset::kUtf8);
  link().ExpectCursorReports(2);
  // Row 0 makes this no report, so it passes as input. C2 followed by BD would be the one-half
  // sign; the ESC between them ends the character, and the BD bytes after it are dropped as
  // continuations of nothing.
  EXPECT_EQ(ReadAll({"\xbd\xc2" + Esc("[0;3R") + "\xbd\xbd\xbd" + "333"}), Esc("[0;3R") + "333");
  // Here the sequence is a true report and disappears, which leaves C2 and BF next to each other
  // in the input. They must still not join. F5 can start no UTF-8 character and is dropped, while
  // the control byte 02 stays.
  EXPECT_EQ(ReadAll({"#\xc2" + Esc("[24;1R") + "\xbf\xf5\x02"}), "#\x02");
  EXPECT_EQ(link().CursorReports(), (std::vector<Pos>{{1, 24}}));
  // The cut is remembered across arrivals too. One report is still expected, so the cursor key is
  // held until its A shows that it is none.
  EXPECT_EQ(ReadAll({"\xc2", Esc("[A") + "\xbd"}), Esc("[A"));
}

class Utf8TerminalTest : public TerminalTest {
 protected:
  Utf8TerminalTest() {
    UseAnsi();
    terminal.SetCharset(CallerCharset::kUtf8);
  }
};

TEST_F(Utf8TerminalTest, OneWritePerFlushTheLocalScreenStaysCp437) {
  terminal.TerminalWrite(Esc("[1;1H") + "\xc9\xcd\xbb");
  terminal.TerminalWrite("\x10 Add");
  // Both writes are still held back. Sent() brings them out, and the count of 1 after it shows
  // that they left together.
  EXPECT_EQ(fake.link.sendCalls, 0u);
  EXPECT_EQ(Sent(), Esc("[1;1H") + "\u2554\u2550\u2557\u25ba Add");
  EXPECT_EQ(fake.link.sendCalls, 1u);
  // The screen keeps the bytes as written, one cell each: the box takes columns 1 to 3 and the
  // pointer column 4.
  EXPECT_EQ(fake.screen.At(1, 1).ch, 0xc9);
  EXPECT_EQ(fake.screen.At(4, 1).ch, 0x10);
}

TEST_F(Utf8TerminalTest, RipStreamLeavesUntranslatedAmongGlyphs) {
  terminal.TerminalWrite("\xb0");
  ResetRipScreen(terminal);
  // 82 and E9 would become accented letters if translated, which would damage the RIP command. The
  // raw stretch has to keep its place between the glyphs written before and after it.
  terminal.RemoteWriteUntranslated("!|@0080\x82t\xe9\r\n");
  terminal.TerminalWrite("\xdb");
  terminal.RemoteWrite("\x9c");
  EXPECT_EQ(Sent(), "\u2591" + std::string(kRipScreenReset) + "!|@0080\x82t\xe9\r\n" + "\u2588\u00a3");
  EXPECT_EQ(fake.link.sendCalls, 1u);
  // The next buffer starts with no stretch left over.
  terminal.TerminalWrite("\xb0");
  EXPECT_EQ(Sent(), "\u2591");
}

TEST_F(Utf8TerminalTest, FullBufferGoesOutTranslatedWithoutAFlush) {
  // The threshold counts the bytes as written, before translation: each full block grows to three
  // bytes, so the single write is three times the threshold long.
  terminal.TerminalWrite(std::string(Terminal::kSendThreshold, '\xdb'));
  EXPECT_EQ(fake.link.sendCalls, 1u);
  EXPECT_EQ(fake.link.sent.size(), Terminal::kSendThreshold * 3);
}

// For a CP437 caller both ways of writing give the same bytes, and even the control byte 10 goes
// out as it is.
TEST_F(Utf8TerminalTest, Cp437CallGivesTheBytesAsTheyStand) {
  terminal.SetCharset(CallerCharset::kCp437);
  terminal.TerminalWrite("\xc9\x10\x82");
  terminal.RemoteWriteUntranslated("\x82");
  EXPECT_EQ(Sent(), "\xc9\x10\x82\x82");
}

class Utf8FieldTest : public Utf8TerminalTest {
 protected:
  Utf8FieldTest() { Supervise(); }
  // EditField changes its argument in place, so the copy taken here is what comes back. The
  // six-character label at column 1 puts the field's first place at column 7.
  std::string Edit(std::string value, int maxLen) {
    FieldExit exit{};
    keys.EditField("Name: ", value, maxLen, Pos{1, 4}, PcColour::kYellow, exit);
    return value;
  }
};

TEST_F(Utf8FieldTest, AccentedNameIsTypedAndEchoedAsUtf8) {
  // The euro sign is dropped, and the unfinished C3 is dropped at the Enter, which must still end
  // the field.
  fake.link.CallerTypes("Ren\xc3\xa9 \xe2\x82\xac\xc3\r");
  EXPECT_EQ(Edit("", 10), "Ren\x82 ");
  EXPECT_EQ(Row(4).substr(0, 11), "Name: Ren\x82 ");
  // The accented letter is the fourth in a field that starts at column 7, so its echo goes to
  // column 10.
  EXPECT_NE(Sent().find(Esc("[4;10H") + "\u00e9"), std::string::npos);
}

TEST_F(Utf8FieldTest, EllipsisFillsThreePlacesAndADashOne) {
  fake.link.CallerTypes("So\xe2\x80\xa6 \xe2\x80\x94x\xe2\x80\xa6\r");
  // "So..." takes five places, the blank, dash and x three more, which makes the eight allowed.
  EXPECT_EQ(Edit("", 8), "So... -x") << "the last ellipsis finds no room, as three keys would";
  EXPECT_EQ(Row(4).substr(0, 14), "Name: So... -x");
}

// 82 is an accented letter in CP437 too, but a field takes it only in a UTF-8 call; here it is
// ignored and the Enter still counts.
TEST_F(Utf8FieldTest, Cp437CallerFieldsStayAscii) {
  terminal.SetCharset(CallerCharset::kCp437);
  fake.link.CallerTypes("Ren\x82\r");
  EXPECT_EQ(Edit("", 10), "Ren");
}

}  // namespace
}  // namespace brelk
