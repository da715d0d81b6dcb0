// The probe's reading of a first answer on bytes alone: what answers on each service (SSH lines
// before the identification, a partial or overlong identification, the read limit, the same
// whatever the pieces an SSH peer's bytes come in), and the text that may be shown of them.
#include "admin/probe_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk::admin {
namespace {

using namespace std::string_literals;

TEST(ShownAnswerTest, KeepsPrintableAsciiOnly) {
  struct Case {
    std::string bytes;
    bool telnet;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"plain", false, "plain"},
      {"  two\r\n\r\nlines\t end \r\n", false, "two lines end"},
      {"\x1b[2J\x1b[0;1;33mHi\x1b[0m there\x1b" "c!", false, "Hi there!"},
      {"a\0b\x07" "c\x7f\x9b" "31md\xff\xe9"s, false, "abc31md"},  // 0x9B is no CSI here: its parameters are text
      {"\x1b[12\r\nX", false, "X"},                            // a control byte ends a broken sequence
      // RFC 854 commands, a subnegotiation with a doubled IAC inside, a NOP, then the text.
      {"\xff\xfd\x18\xff\xfb\x01\xff\xfa\x18\x01\xff\xff\xff\xf0\xff\xf1login: ", true, "login:"},
      {"\xff\xfa\x18\0VT100\xff\xf0Hello"s, true, "Hello"},
      {"\xff\xfa\x18\0VT100\xff\xf0Hello"s, false, "VT100Hello"},  // rlogin and SSH have no IAC
      {"Hi\xff\xfa\x18", true, "Hi"},                              // cut off inside a command
      {"Hi\xff", true, "Hi"},
      {std::string(200, 'x'), false, std::string(80, 'x')},
      {std::string(79, 'a') + " b", false, std::string(79, 'a')},  // a cut on a blank drops it
      {"\r\n\x01\x02", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownAnswer(c.bytes, c.telnet), c.shown) << c.bytes;
}

struct Reading {
  bool decided;
  bool answered;
  std::string text;
  bool operator==(const Reading&) const = default;
};

Reading Read(ProbeService service, const std::vector<std::string>& pieces) {
  AnswerReader reader(service);
  for (const std::string& piece : pieces) reader.Feed(piece.substr(0, reader.Room()));
  return {reader.Decided(), reader.Answered(), reader.ShownText()};
}

TEST(AnswerReaderTest, AnswersEachServiceInAnyPieces) {
  struct Case {
    ProbeService service;
    std::vector<std::string> pieces;
    Reading reading;
  };
  const std::string preLines = std::string(490, 'p') + "\r\n";
  const std::vector<Case> cases{
      {ProbeService::kTelnet, {"\xff\xfd\x01"}, {true, true, ""}},  // negotiation is an answer
      {ProbeService::kTelnet, {"Welcome\r\n"}, {true, true, "Welcome"}},
      // Telnet and rlogin are decided by the first read; the text is what came with it.
      {ProbeService::kTelnet, {"Wel", "come"}, {true, true, "Wel"}},
      {ProbeService::kRlogin, {"\0"s, "rlogin ok"}, {true, true, ""}},
      {ProbeService::kRlogin, {"\0rlogin ok"s}, {true, true, "rlogin ok"}},
      {ProbeService::kRlogin, {"\x01rlogind: Permission denied.\r\n"}, {true, true, "rlogind: Permission denied."}},
      {ProbeService::kSsh, {"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"}, {true, true, "SSH-2.0-OpenSSH_9.2p1 Debian-2"}},
      // RFC 4253 4.2: other lines may come first; the text is the identification alone.
      {ProbeService::kSsh, {"pre one\r\npre t", "wo\r\nSSH-1.99-x\r", "\n"}, {true, true, "SSH-1.99-x"}},
      {ProbeService::kSsh, {"banner\nSSH-2.0-lf\n"}, {true, true, "SSH-2.0-lf"}},
      {ProbeService::kSsh, {"SSH-2.0-a\x1b[31mb\x07 c\r\n"}, {true, true, "SSH-2.0-ab c"}},
      // "SSH-" inside a line is no identification; what came is shown instead.
      {ProbeService::kSsh, {"xSSH-2.0-no\r\n"}, {false, false, "xSSH-2.0-no"}},
      {ProbeService::kSsh, {"HTTP/1.1 400 Bad Request\r\n\r\n"}, {false, false, "HTTP/1.1 400 Bad Request"}},
      // At the peer's close or the deadline, an identification begun is an answer; "SS" is not.
      {ProbeService::kSsh, {"SSH-2.0-cut"}, {false, true, "SSH-2.0-cut"}},
      {ProbeService::kSsh, {"SS"}, {false, false, "SS"}},
      // An identification past 255 bytes without its line end is taken as it stands.
      {ProbeService::kSsh, {"SSH-2.0-" + std::string(300, 'x')}, {true, true, "SSH-2.0-" + std::string(72, 'x')}},
      // The read limit: lines without an identification are given up on; one that begins just
      // before the limit still counts; one after the limit is never read.
      {ProbeService::kSsh, {std::string(600, '\n')}, {true, false, ""}},
      {ProbeService::kSsh, {preLines, "SSH-2.0-abcdefghijklmnopqrstuvwxyz\r\n"}, {true, true, "SSH-2.0-abcdefghijkl"}},
      {ProbeService::kSsh, {preLines + "x\r\n" + std::string(20, 'y') + "\r\n", "SSH-2.0-late\r\n"},
       {true, false, std::string(80, 'p')}},
  };
  for (const Case& c : cases) {
    const std::string all = [&] {
      std::string joined;
      for (const std::string& piece : c.pieces) joined += piece;
      return joined;
    }();
    EXPECT_EQ(Read(c.service, c.pieces), c.reading) << all;
    if (c.service != ProbeService::kSsh) continue;
    std::vector<std::string> bytes;
    for (char b : all) bytes.emplace_back(1, b);
    EXPECT_EQ(Read(c.service, bytes), c.reading) << "byte by byte: " << all;
  }
}

TEST(AnswerReaderTest, TakesNoMoreThanTheReadLimit) {
  AnswerReader reader(ProbeService::kSsh);
  EXPECT_EQ(reader.Room(), kAnswerReadLimit);
  EXPECT_FALSE(reader.Feed(std::string(kAnswerReadLimit - 1, '\n')));
  EXPECT_EQ(reader.Room(), 1u);
  EXPECT_TRUE(reader.Feed("\n"));
  EXPECT_EQ(reader.Room(), 0u);
  EXPECT_FALSE(reader.Answered());
}

}  // namespace
}  // namespace brelk::admin
