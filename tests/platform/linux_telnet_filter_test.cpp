// The raw-telnet filter: what the door keeps of a telnet stream, and how its output is escaped.
#include "platform/linux/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::vector<std::string> reads;  // delivered one after another
  std::string expected;
};

class TelnetDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, KeepsOnlyTheData) {
  TelnetFilter filter;
  std::string out;
  for (const std::string& r : GetParam().reads) filter.Decode(r, out);
  EXPECT_EQ(out, GetParam().expected);
}

// IAC 255, SB 250, SE 240, WILL 251, WONT 252, DO 253, DONT 254, NOP 241, AYT 246, GA 249.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetDecode,
    testing::Values(
        DecodeCase{"PlainText", {"hello"}, "hello"},
        DecodeCase{"IacIacIsTheByte255", {"a\xff\xff" "b"}, "a\xff" "b"},
        DecodeCase{"NegotiationsRemoved", {"\xff\xfb\x01x\xff\xfc\x03y\xff\xfd\x18z\xff\xfe\x1f"}, "xyz"},
        DecodeCase{"SubnegotiationRemoved", {"a\xff\xfa\x18\x00xterm\xff\xf0" "b"s}, "ab"},
        DecodeCase{"IacIacInsideSubnegotiationStaysInside", {"a\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0" "b"s}, "ab"},
        DecodeCase{"OtherCommandsRemoved", {"a\xff\xf1" "b\xff\xf6" "c\xff\xf9"}, "abc"},
        DecodeCase{"CrNulIsCr", {"a\r\0b"s}, "a\rb"},
        DecodeCase{"CrLfIsCr", {"a\r\nb"}, "a\rb"},
        DecodeCase{"CrThenTextKeepsBoth", {"\rx"}, "\rx"},
        DecodeCase{"LoneLfAndNulStay", {"\n\0"s}, "\n\0"s},
        DecodeCase{"CrCrLfGivesTwoCr", {"\r\r\n"}, "\r\r"},
        DecodeCase{"CommandSplitAcrossReads", {"a\xff", "\xfb", "\x01" "b"}, "ab"},
        DecodeCase{"SubnegotiationSplitAcrossReads", {"\xff\xfa\x18", "\x00vt100\xff"s, "\xf0" "c"}, "c"},
        DecodeCase{"CrNulSplitAcrossReads", {"a\r", "\0b"s}, "a\rb"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TelnetEncode, Doubles255AndNothingElse) {
  TelnetFilter filter;
  std::string out;
  filter.Encode("a\xff" "b\r\n\0\xff"s, out);
  EXPECT_EQ(out, "a\xff\xff" "b\r\n\0\xff\xff"s);
}

TEST(TelnetEncode, DecodingNegotiationsSendsNothingOfOurOwn) {
  TelnetFilter filter;
  std::string data, sent;
  filter.Decode("\xff\xfd\x01\xff\xfb\x03\xff\xfd\x18", data);  // DO ECHO, WILL SGA, DO TTYPE
  filter.Encode("", sent);
  EXPECT_EQ(data, "");
  EXPECT_EQ(sent, "");
}

}  // namespace
}  // namespace brelk
