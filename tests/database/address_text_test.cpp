// Typed addresses: the texts a caller or sysop types, read as an address and shown again (and the
// shown text read back to the same address), or refused with a message naming the fault; and the
// address the checks use when an entry has none of its own but a host in a phone field.
#include "database/address_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database_fixture.h"

namespace brelk {
namespace {

struct Accepted {
  const char* name;
  std::string typed;
  std::string host;
  std::uint16_t telnet, ssh, rlogin;
  std::string shown;
};
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class AcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, ReadsShowsAndReadsBack) {
  const Accepted& c = GetParam();
  const TypedAddress typed = ParseAddressText(c.typed);
  ASSERT_TRUE(typed.address) << typed.problem;
  EXPECT_EQ(typed.problem, "");
  InternetAddress expected;
  expected.host = c.host;
  expected.telnetPort = c.telnet, expected.sshPort = c.ssh, expected.rloginPort = c.rlogin;
  EXPECT_EQ(*typed.address, expected);
  EXPECT_EQ(AddressText(*typed.address), c.shown);
  EXPECT_EQ(ParseAddressText(c.shown).address, typed.address);
  // What is read can be stored, and comes back the same.
  BbsEntry e;
  ASSERT_TRUE(SetInternetAddress(e, *typed.address));
  EXPECT_EQ(ReadInternetAddress(e), typed.address);
}

const std::string kLongest = std::string(35, 'b') + ".org";  // 39

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedTest,
    ::testing::Values(
        Accepted{"BareHostIsTelnet23", "bbs.example.org", "bbs.example.org", 23, 0, 0, "bbs.example.org"},
        Accepted{"HostAndPortIsTelnet", "bbs.example.org:2323", "bbs.example.org", 2323, 0, 0, "bbs.example.org:2323"},
        Accepted{"Telnet23WrittenOut", "bbs.example.org:23", "bbs.example.org", 23, 0, 0, "bbs.example.org"},
        Accepted{"BlanksAroundAndCaseOfTheName", "  BBS.Example.ORG\t", "bbs.example.org", 23, 0, 0, "bbs.example.org"},
        Accepted{"TelnetUrl", "telnet://bbs.example.org", "bbs.example.org", 23, 0, 0, "bbs.example.org"},
        Accepted{"TelnetUrlPortAndSlash", "Telnet://bbs.example.org:2323/", "bbs.example.org", 2323, 0, 0,
                 "bbs.example.org:2323"},
        Accepted{"SshUrl", "ssh://bbs.example.org", "bbs.example.org", 0, 22, 0, "bbs.example.org ssh:22"},
        Accepted{"SshUrlPort", "SSH://bbs.example.org:2222", "bbs.example.org", 0, 2222, 0, "bbs.example.org ssh:2222"},
        Accepted{"RloginUrl", "rlogin://bbs.example.org", "bbs.example.org", 0, 0, 513, "bbs.example.org rlogin:513"},
        Accepted{"SeveralServices", "bbs.example.org telnet:23 ssh:2222", "bbs.example.org", 23, 2222, 0,
                 "bbs.example.org telnet:23 ssh:2222"},
        Accepted{"ServicesListedNeedNoTelnet", "bbs.example.org ssh", "bbs.example.org", 0, 22, 0,
                 "bbs.example.org ssh:22"},
        Accepted{"ServicesInAnyOrderAndCase", "bbs.example.org  RLOGIN SSH:2222 telnet", "bbs.example.org", 23, 2222,
                 513, "bbs.example.org telnet:23 ssh:2222 rlogin:513"},
        Accepted{"PortOfTheHostThenMore", "bbs.example.org:2323 ssh:2222", "bbs.example.org", 2323, 2222, 0,
                 "bbs.example.org telnet:2323 ssh:2222"},
        Accepted{"UrlThenMore", "ssh://bbs.example.org:2222 telnet", "bbs.example.org", 23, 2222, 0,
                 "bbs.example.org telnet:23 ssh:2222"},
        Accepted{"HighestPort", "bbs.example.org:65535", "bbs.example.org", 65535, 0, 0, "bbs.example.org:65535"},
        Accepted{"OneLabel", "localhost", "localhost", 23, 0, 0, "localhost"},
        Accepted{"DigitsAndHyphensInLabels", "1st-bbs.example.org", "1st-bbs.example.org", 23, 0, 0,
                 "1st-bbs.example.org"},
        Accepted{"IdnInItsAsciiForm", "xn--bcher-kva.example", "xn--bcher-kva.example", 23, 0, 0,
                 "xn--bcher-kva.example"},
        Accepted{"LongestName", kLongest, kLongest, 23, 0, 0, kLongest},
        Accepted{"Ipv4", "192.0.2.7:2323", "192.0.2.7", 2323, 0, 0, "192.0.2.7:2323"},
        Accepted{"Ipv4Zeros", "0.0.0.0", "0.0.0.0", 23, 0, 0, "0.0.0.0"},
        Accepted{"Ipv6Compressed", "[2001:DB8:0:0:0:0:0:1]:2323", "2001:db8::1", 2323, 0, 0, "[2001:db8::1]:2323"},
        Accepted{"Ipv6LeadingZerosDropped", "[2001:0db8::0001]", "2001:db8::1", 23, 0, 0, "[2001:db8::1]"},
        Accepted{"Ipv6FirstOfEqualRuns", "[2001:db8:0:0:1:0:0:1]", "2001:db8::1:0:0:1", 23, 0, 0,
                 "[2001:db8::1:0:0:1]"},
        Accepted{"Ipv6LongerRunWins", "[2001:0:0:1:0:0:0:1]", "2001:0:0:1::1", 23, 0, 0, "[2001:0:0:1::1]"},
        Accepted{"Ipv6LoneZeroKept", "[2001:db8:0:1:1:1:1:1]", "2001:db8:0:1:1:1:1:1", 23, 0, 0,
                 "[2001:db8:0:1:1:1:1:1]"},
        Accepted{"Ipv6Loopback", "telnet://[::1]", "::1", 23, 0, 0, "[::1]"},
        Accepted{"Ipv6TrailingGap", "[fe80::]", "fe80::", 23, 0, 0, "[fe80::]"},
        Accepted{"Ipv6Longest", "[FE80:1234:5678:9ABC:DEF0:1234:5678:9ABC] ssh",
                 "fe80:1234:5678:9abc:def0:1234:5678:9abc",
                 0, 22, 0, "[fe80:1234:5678:9abc:def0:1234:5678:9abc] ssh:22"},
        Accepted{"Ipv6DottedTail", "[64:ff9b::192.0.2.7]", "64:ff9b::c000:207", 23, 0, 0, "[64:ff9b::c000:207]"},
        Accepted{"Ipv4MappedStaysDotted", "[::FFFF:c000:0207]", "::ffff:192.0.2.7", 23, 0, 0, "[::ffff:192.0.2.7]"}),
    [](const auto& p) { return std::string(p.param.name); });

struct Refused {
  const char* name;
  std::string typed;
  const char* problem;  // a part of the message that names the fault
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTest, NamesTheFault) {
  const Refused& c = GetParam();
  const TypedAddress typed = ParseAddressText(c.typed);
  EXPECT_EQ(typed.address, std::nullopt);
  EXPECT_NE(typed.problem.find(c.problem), std::string::npos) << typed.problem;
  // The message reaches a terminal: no byte of it may act on one.
  EXPECT_TRUE(std::all_of(typed.problem.begin(), typed.problem.end(),
                          [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
      << typed.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    ::testing::Values(
        Refused{"Nothing", "", "no address was given"},
        Refused{"OnlyBlanks", " \t ", "no address was given"},
        Refused{"BlankInTheHost", "bbs example.org", "\"example.org\" is not a service"},
        Refused{"NotAscii", "b\xC3\xBC" "cher.example",
                "byte 0xC3 is not ASCII: a name in other letters is entered in its xn-- form"},
        Refused{"ControlByte", "bbs\x1b.example.org", "byte 0x1B cannot be part of a host name"},
        Refused{"ControlBytesInAQuotedWord", "bbs.example.org \x1b[2J", "\"\\x1B[2J\" is not a service"},
        Refused{"Underscore", "my_bbs.example.org", "\"_\" cannot be part of a host name"},
        Refused{"TwoDots", "bbs..example.org", "an empty label"},
        Refused{"DotAtTheEnd", "bbs.example.org.", "an empty label"},
        Refused{"DotAtTheStart", ".example.org", "an empty label"},
        Refused{"HyphenFirst", "-bbs.example.org", "the label \"-bbs\" starts with a hyphen"},
        Refused{"HyphenLast", "bbs-.example.org", "the label \"bbs-\" ends with a hyphen"},
        Refused{"TooLongNeverCut", std::string(36, 'b') + ".org",
                "the host is 40 characters long; the list keeps hosts of up to 39"},
        Refused{"Ipv4NumberTooBig", "192.0.2.256", "is not an IPv4 address"},
        Refused{"Ipv4ThreeNumbers", "192.0.2", "is not an IPv4 address"},
        Refused{"Ipv4LeadingZero", "192.0.2.010", "is not an IPv4 address"},
        Refused{"AllDigitsName", "12345", "is not an IPv4 address"},
        Refused{"Ipv6WithoutBrackets", "2001:db8::1", "square brackets, as [2001:db8::1]"},
        Refused{"NameInBrackets", "[bbs.example.org]", "square brackets hold an IPv6 address only"},
        Refused{"BracketNotClosed", "[2001:db8::1", "has no \"]\" after it"},
        Refused{"JunkAfterTheBracket", "[2001:db8::1]x", "only a port"},
        Refused{"Ipv6TwoGaps", "[2001::db8::1]", "\"::\" standing once"},
        Refused{"Ipv6GroupTooLong", "[12345::1]", "eight groups of up to four hex digits"},
        Refused{"Ipv6NineGroups", "[1:2:3:4:5:6:7:8:9]", "eight groups"},
        Refused{"Ipv6SevenGroupsNoGap", "[1:2:3:4:5:6:7]", "eight groups"},
        Refused{"Ipv6GapWithEightGroups", "[1:2:3:4::5:6:7:8]", "eight groups"},
        Refused{"Ipv6LoneColonAtTheStart", "[:1:2:3:4:5:6:7]", "eight groups"},
        Refused{"Ipv6DottedNotLast", "[1.2.3.4::1]", "eight groups"},
        Refused{"Ipv6NotHex", "[2001:db8::g]", "\"g\" cannot be part of an IPv6 address"},
        Refused{"Ipv6Zone", "[fe80::1%eth0]", "without a zone"},
        Refused{"PortZero", "bbs.example.org:0", "port 0 is out of range: ports are 1 to 65535"},
        Refused{"PortTooBig", "bbs.example.org:65536", "port 65536 is out of range"},
        Refused{"PortFarTooBig", "bbs.example.org:99999999999999999999", "is out of range"},
        Refused{"PortMissing", "bbs.example.org:", "no port follows the colon"},
        Refused{"PortNotANumber", "bbs.example.org:telnet", "\"telnet\" is not a port"},
        Refused{"PortSigned", "bbs.example.org:+23", "\"+23\" is not a port"},
        Refused{"NoHostBeforeThePort", ":23", "no host was given"},
        Refused{"NoHostInTheUrl", "telnet://", "no host was given"},
        Refused{"UnknownScheme", "ftp://bbs.example.org", "\"ftp\" is not a service the list keeps"},
        Refused{"UserName", "ssh://sysop@bbs.example.org", "a user name"},
        Refused{"Path", "telnet://bbs.example.org/menu", "nothing but a port can follow the host"},
        Refused{"ServiceTwice", "bbs.example.org:2323 telnet:23", "telnet is given twice"},
        Refused{"SameServiceNamedTwice", "ssh://bbs.example.org ssh:2222", "ssh is given twice"},
        Refused{"UnknownService", "bbs.example.org ftp:21", "\"ftp:21\" is not a service"},
        Refused{"ServicePortZero", "bbs.example.org ssh:0", "port 0 is out of range"},
        Refused{"SecondHost", "bbs.example.org ssh://other.example.org", "an address names one host"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The address of the checks ----------------------------------------------------------------

InternetAddress Telnet(std::string host, std::uint16_t port = 23) {
  InternetAddress a;
  a.host = std::move(host);
  a.telnetPort = port;
  return a;
}

struct PhoneCase {
  const char* name;
  std::string node1Phone, node2Phone;
  std::optional<InternetAddress> expected;
};
void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

class PhoneFieldTest : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneFieldTest, CountsOnlyATelnetHostWithADot) {
  const PhoneCase& c = GetParam();
  BbsEntry e = testing::Stored(testing::MakeEntry("Board"));
  e.node1Phone = c.node1Phone;
  e.node2Phone = c.node2Phone;
  const BbsEntry before = e;
  EXPECT_EQ(AddressForChecks(e), c.expected);
  EXPECT_EQ(e, before);
  // The byte filter the scans put before AddressForChecks must never pass over an address.
  if (c.expected) {
    EXPECT_TRUE(MayHoldAddress(EncodeEntry(e)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneFieldTest,
    ::testing::Values(
        PhoneCase{"HostName", "bbs.example.org     ", "", Telnet("bbs.example.org")},
        PhoneCase{"HostAndPort", "bbs.example.org:2323", "", Telnet("bbs.example.org", 2323)},
        PhoneCase{"TelnetUrl", "telnet://bbs.ex.org", "", Telnet("bbs.ex.org")},
        PhoneCase{"ZeroBytesBehind", std::string("bbs.ex.org\0\0\0\0\0\0\0\0\0\0", 20), "", Telnet("bbs.ex.org")},
        PhoneCase{"Ipv4", "192.0.2.7:2323", "", Telnet("192.0.2.7", 2323)},
        PhoneCase{"Ipv6", "[2001:db8::1]", "", Telnet("2001:db8::1")},
        PhoneCase{"SecondPhoneWhenTheFirstIsANumber", "555-1234", "bbs.example.org", Telnet("bbs.example.org")},
        PhoneCase{"FirstPhoneFirst", "one.example.org", "two.example.org", Telnet("one.example.org")},
        PhoneCase{"PhoneNumbers", "555-1234", "+1 (555) 123-4567", std::nullopt},
        PhoneCase{"DottedPhoneNumber", "555.123.4567", "1.800.555.1234", std::nullopt},
        PhoneCase{"BareWords", "localhost", "bbs:2323", std::nullopt},
        PhoneCase{"SpelledNumber", "1-800-BBS-LINE", "", std::nullopt},
        PhoneCase{"TwoWords", "bbs.example.org ssh", "", std::nullopt},
        PhoneCase{"SshUrlIsNoPhoneFieldForm", "ssh://bbs.example.org", "", std::nullopt},
        PhoneCase{"Blank", "", "", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AddressForChecks, TheEntrysOwnAddressComesFirstWhileItIsSealedToTheEntry) {
  BbsEntry e = testing::Stored(testing::MakeEntry("Board", "phone.example.org", 0, 0, 7));
  InternetAddress own = Telnet("own.example.org");
  own.sshPort = 2222;
  own.lastChecked = 45000;
  ASSERT_TRUE(SetInternetAddress(e, own));
  EXPECT_EQ(AddressForChecks(e), own);
  e.entryId = 8;  // the same bytes in another entry
  EXPECT_EQ(AddressForChecks(e), Telnet("phone.example.org"));
}

TEST(MayHoldAddress, KeepsAnOwnAddressBehindPhoneNumbersAndPassesOverPhoneNumbersAlone) {
  BbsEntry e = testing::Stored(testing::MakeEntry("Board", "555-1234", 0, 0, 7));
  e.node2Phone = "+1 (555) 123-4567";
  EXPECT_FALSE(MayHoldAddress(EncodeEntry(e)));
  ASSERT_TRUE(SetInternetAddress(e, Telnet("own.example.org")));
  EXPECT_TRUE(MayHoldAddress(EncodeEntry(e)));
}

}  // namespace
}  // namespace brelk
