// Console keyboard decoding: terminal byte sequences in, PC keys out.
#include "platform/linux/console_key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

namespace brelk {

// Found by argument-dependent lookup, so failures print keys readably.
static void PrintTo(const LocalKey& k, std::ostream* os) {
  *os << "{ascii " << int(k.ascii) << ", scan " << int(k.scan) << (k.alt ? ", alt}" : "}");
}

namespace {

struct KeyCase {
  const char* name;
  std::vector<std::string> reads;  // fed one after another, decoding after each
  bool flush;                      // the input then stays quiet (a lone ESC is complete)
  std::vector<LocalKey> expected;
};

LocalKey Ch(std::uint8_t a) { return LocalKey{a, 0, false}; }
LocalKey Ext(std::uint8_t scan) { return LocalKey{0, scan, false}; }
LocalKey Alt(std::uint8_t scan) { return LocalKey{0, scan, true}; }

class Decode : public testing::TestWithParam<KeyCase> {};

TEST_P(Decode, GivesThePcKeys) {
  ConsoleKeyDecoder decoder;
  std::vector<LocalKey> got;
  const auto& reads = GetParam().reads;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    decoder.Feed(reads[i]);
    const bool last = i + 1 == reads.size();
    while (auto k = decoder.Next(last && GetParam().flush)) got.push_back(*k);
  }
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, Decode,
    testing::Values(KeyCase{"XtermF1ToF4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, false, {Ext(59), Ext(60), Ext(61), Ext(62)}},
                    KeyCase{"VtF5ToF10", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, false,
                            {Ext(63), Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
                    KeyCase{"RxvtF1", {"\x1b[11~"}, false, {Ext(59)}},
                    KeyCase{"LinuxConsoleF1F5", {"\x1b[[A\x1b[[E"}, false, {Ext(59), Ext(63)}},
                    KeyCase{"F11F12", {"\x1b[23~\x1b[24~"}, false, {Ext(133), Ext(134)}},
                    KeyCase{"ShiftF1CtrlF5AltF10", {"\x1b[1;2P\x1b[15;5~\x1b[21;3~"}, false,
                            {Ext(84), Ext(98), Alt(113)}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CursorAndEditingKeys, Decode,
    testing::Values(KeyCase{"Arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, {Ext(72), Ext(80), Ext(77), Ext(75)}},
                    KeyCase{"ApplicationModeArrows", {"\x1bOA\x1bOD"}, false, {Ext(72), Ext(75)}},
                    KeyCase{"HomeEndEveryWay", {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~"}, false,
                            {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(71), Ext(79)}},
                    KeyCase{"PageInsDel", {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}, false, {Ext(73), Ext(81), Ext(82), Ext(83)}},
                    KeyCase{"RxvtShiftAndCtrlForms", {"\x1b[3$\x1b[7$a\x1b[5^"}, false, {Ext(83), Ext(71), Ch('a'), Ext(132)}},
                    KeyCase{"CtrlLeftAltUpAltDel", {"\x1b[1;5D\x1b[1;3A\x1b[3;3~"}, false, {Ext(115), Alt(152), Alt(163)}},
                    KeyCase{"EscPrefixedArrowIsAltArrow", {"\x1b\x1b[A"}, false, {Alt(152)}},
                    KeyCase{"ShiftTab", {"\x1b[Z"}, false, {Ext(15)}},
                    KeyCase{"SplitAcrossReads", {"\x1b", "[", "1;5", "C"}, false, {Ext(116)}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    AltAndEscape, Decode,
    testing::Values(KeyCase{"SysopAltKeys", {"\x1br\x1bx\x1bh\x1bj\x1b-\x1b="}, false,
                            {Alt(19), Alt(45), Alt(35), Alt(36), Alt(130), Alt(131)}},
                    KeyCase{"AltIgnoresCase", {"\x1bX\x1bR"}, false, {Alt(45), Alt(19)}},
                    KeyCase{"AltDigits", {"\x1b" "1\x1b" "9\x1b" "0"}, false, {Alt(120), Alt(128), Alt(129)}},
                    KeyCase{"AltRowsOfLetters", {"\x1bq\x1bp\x1b" "a\x1bl\x1bz\x1bm"}, false,
                            {Alt(16), Alt(25), Alt(30), Alt(38), Alt(44), Alt(50)}},
                    KeyCase{"LoneEscWaitsForMore", {"\x1b"}, false, {}},
                    KeyCase{"LoneEscOnceQuietIs27", {"\x1b"}, true, {Ch(27)}},
                    KeyCase{"EscBracketOnceQuietIsAltBracket", {"\x1b["}, true, {Alt(26)}},
                    KeyCase{"EscEscOnceQuietIsAltEsc", {"\x1b\x1b"}, true, {Alt(1)}},
                    KeyCase{"AltWithAKeyThePcHasNoAltForIsDropped", {"\x1b!a"}, false, {Ch('a')}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OrdinaryKeys, Decode,
    testing::Values(KeyCase{"BackspaceEitherWay", {"\x7f\x08"}, false, {Ch(8), Ch(8)}},
                    KeyCase{"EnterCtrlCTab", {"\r\x03\t"}, false, {Ch(13), Ch(3), Ch(9)}},
                    KeyCase{"Letters", {"aZ"}, false, {Ch('a'), Ch('Z')}},
                    KeyCase{"Utf8BackToCp437", {"\xc3\xa9\xe2\x96\x91"}, false, {Ch(0x82), Ch(0xB0)}},
                    KeyCase{"Utf8SplitAcrossReads", {"\xe2\x96", "\x91"}, false, {Ch(0xB0)}},
                    KeyCase{"Utf8WithoutACp437GlyphDropped", {"\xe2\x82\xac" "b"}, false, {Ch('b')}},
                    KeyCase{"Utf8PunctuationAsTypewriterForms", {"\xe2\x80\x93\xe2\x80\x9c\xe2\x80\x99\xc2\xa0"}, false,
                            {Ch('-'), Ch('"'), Ch('\''), Ch(' ')}},
                    KeyCase{"Utf8EllipsisIsThreeKeys", {"\xe2\x80", "\xa6" "a"}, false, {Ch('.'), Ch('.'), Ch('.'), Ch('a')}},
                    KeyCase{"Utf8OverlongSlashIsNoSlash", {"\xc0\xaf" "\xe0\x80\xaf" "b"}, false, {Ch('b')}},
                    KeyCase{"StrayContinuationByteDropped", {"\x80" "c"}, false, {Ch('c')}},
                    KeyCase{"UnknownSequenceDropped", {"\x1b[99~" "d\x1b[?1;2c"}, false, {Ch('d')}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AltScanCode, CoversThePcAltTable) {
  EXPECT_EQ(AltScanCode('w'), 17);
  EXPECT_EQ(AltScanCode('k'), 37);
  EXPECT_EQ(AltScanCode('c'), 46);
  EXPECT_EQ(AltScanCode('\r'), 28);
  EXPECT_EQ(AltScanCode(127), 14);
  EXPECT_EQ(AltScanCode('!'), 0);
}

// Under an 8-bit locale isalpha() takes letters above 127; none of them is in the PC table. The
// locale is made with localedef when the machine has none, and the test is skipped without it.
TEST(AltScanCode, BytesAbove127HaveNoAltKeyUnderALatin1Locale) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const char* kLatin1 = "en_US.ISO-8859-1";
  std::string made;
  struct Cleanup {
    std::string& dir;
    ~Cleanup() {
      if (!dir.empty()) std::filesystem::remove_all(dir);
    }
  } cleanup{made};
  if (std::setlocale(LC_CTYPE, kLatin1) == nullptr) {
    char dir[] = "/tmp/brelk-locale.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    made = dir;
    const std::string make = std::string("localedef -i en_US -f ISO-8859-1 ") + dir + "/" + kLatin1 + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no ISO-8859-1 locale to be had";
    setenv("LOCPATH", dir, 1);
    if (std::setlocale(LC_CTYPE, kLatin1) == nullptr) GTEST_SKIP() << "the made locale did not load";
  }
  ASSERT_NE(std::isalpha(0xE9), 0) << "the locale takes e-acute as a letter";
  for (int b = 128; b < 256; ++b) EXPECT_EQ(AltScanCode(static_cast<std::uint8_t>(b)), 0) << b;
  std::setlocale(LC_CTYPE, before.c_str());
  unsetenv("LOCPATH");
}

}  // namespace
}  // namespace brelk
