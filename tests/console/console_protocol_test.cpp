// The attached console's frames: each message round-trips, bytes may come in any pieces, and
// everything outside the table (wrong side, wrong length, values out of range, unknown types)
// stops the decoder for good.
#include <gtest/gtest.h>

#include "console/console_protocol.h"

namespace brelk {
namespace {

namespace cp = console_protocol;

std::string Frame(std::uint8_t type, std::string payload) {
  std::string out{static_cast<char>(type), static_cast<char>(payload.size() & 0xFF),
                  static_cast<char>(payload.size() >> 8)};
  return out + payload;
}

TEST(ConsoleProtocolTest, KeysRoundTripInAnyPiecesAndInOrder) {
  const LocalKey keys[] = {{'a', 0, false}, {0, 64, false}, {0, 17, true}, {13, 28, false}};
  std::string stream;
  for (const LocalKey& k : keys) stream += cp::EncodeKey(k);
  stream += cp::EncodeHello();
  ASSERT_EQ(stream.size(), 4 * 6u + 4);
  EXPECT_EQ(cp::EncodeKey({0, 64, false}), std::string("\x02\x03\x00\x00\x40\x00", 6));
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    cp::Decoder d(cp::Decoder::From::kConsole);
    d.Feed(stream.substr(0, cut));
    std::vector<cp::Message> got;
    while (auto m = d.Next()) got.push_back(*m);
    d.Feed(stream.substr(cut));
    while (auto m = d.Next()) got.push_back(*m);
    ASSERT_EQ(got.size(), 5u) << cut;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].type, cp::Type::kKey);
      EXPECT_EQ(got[i].key, keys[i]) << cut << " " << i;
    }
    EXPECT_EQ(got[4].type, cp::Type::kHello);
    EXPECT_EQ(got[4].version, cp::kVersion);
    EXPECT_FALSE(d.Failed());
  }
}

TEST(ConsoleProtocolTest, ScreenCarriesEveryCellAndTheCursor) {
  LocalScreen from;
  from.PutText(1, 1, "Vantrell", 0x0A);
  from.Put(80, 25, 0xDB, 0x9E);
  from.SetCursor(17, 24);
  from.SetCursorVisible(false);
  cp::Decoder d(cp::Decoder::From::kDoor);
  d.Feed(cp::EncodeWelcome() + cp::EncodeScreen(from) + cp::EncodeEnd());
  EXPECT_EQ(d.Next()->type, cp::Type::kWelcome);
  const std::optional<cp::Message> m = d.Next();
  ASSERT_TRUE(m && m->type == cp::Type::kScreen);
  LocalScreen to;
  cp::ApplyScreen(*m, to);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(to.At(col, row), from.At(col, row)) << col << "," << row;
  EXPECT_EQ(to.CursorCol(), 17);
  EXPECT_EQ(to.CursorRow(), 24);
  EXPECT_FALSE(to.CursorVisible());
  EXPECT_EQ(d.Next()->type, cp::Type::kEnd);
}

TEST(ConsoleProtocolTest, RefusalReasonIsPrintableAndBounded) {
  cp::Decoder d(cp::Decoder::From::kDoor);
  d.Feed(cp::EncodeRefused("busy\n\x1b[2J" + std::string(300, 'x')));
  const std::optional<cp::Message> m = d.Next();
  ASSERT_TRUE(m && m->type == cp::Type::kRefused);
  EXPECT_EQ(m->payload.substr(0, 9), "busy??[2J");
  EXPECT_EQ(m->payload.size(), cp::kMaxReason);
}

TEST(ConsoleProtocolTest, AnythingOutsideTheTableStopsTheDecoder) {
  LocalScreen screen;
  std::string badCursor = cp::EncodeScreen(screen);
  badCursor[3] = 81;  // column 81
  struct Case {
    const char* what;
    cp::Decoder::From from;
    std::string bytes;
  };
  const Case cases[] = {
      {"unknown type", cp::Decoder::From::kConsole, "\x07"},
      {"type 0", cp::Decoder::From::kConsole, std::string(1, '\0')},
      {"a door's message from the console", cp::Decoder::From::kConsole, cp::EncodeWelcome()},
      {"a screen from the console", cp::Decoder::From::kConsole, cp::EncodeScreen(screen)},
      {"a console's key from the door", cp::Decoder::From::kDoor, cp::EncodeKey({'a', 0, false})},
      {"key too long", cp::Decoder::From::kConsole, Frame(2, "abcd")},
      {"key too short", cp::Decoder::From::kConsole, Frame(2, "ab")},
      {"alt flag 2", cp::Decoder::From::kConsole, Frame(2, std::string("a\0\2", 3))},
      {"an empty key", cp::Decoder::From::kConsole, Frame(2, std::string(3, '\0'))},
      {"alt with a character", cp::Decoder::From::kConsole, Frame(2, std::string("x\x2d\1", 3))},
      {"hello with no version", cp::Decoder::From::kConsole, Frame(1, "")},
      {"a huge length, failed before its bytes", cp::Decoder::From::kConsole, "\x02\xff\xff"},
      {"screen cursor column 81", cp::Decoder::From::kDoor, badCursor},
      {"screen one byte short", cp::Decoder::From::kDoor, Frame(4, std::string(cp::kScreenPayload - 1, '\1'))},
      {"refusal with a control byte", cp::Decoder::From::kDoor, Frame(5, "no\x1b")},
      {"empty refusal", cp::Decoder::From::kDoor, Frame(5, "")},
      {"end with a payload", cp::Decoder::From::kDoor, Frame(6, "x")},
  };
  for (const Case& c : cases) {
    cp::Decoder d(c.from);
    d.Feed(c.bytes);
    EXPECT_FALSE(d.Next().has_value()) << c.what;
    EXPECT_TRUE(d.Failed()) << c.what;
    d.Feed(c.from == cp::Decoder::From::kConsole ? cp::EncodeHello() : cp::EncodeEnd());
    EXPECT_FALSE(d.Next().has_value()) << c.what << ": nothing after an error";
  }
}

TEST(ConsoleProtocolTest, KeysTheFormatCannotCarryAreNotEncoded) {
  EXPECT_EQ(cp::EncodeKey({0, 0, true}), "") << "an Alt key with no PC scan code";
  EXPECT_EQ(cp::EncodeKey({0, 0, false}), "");
  EXPECT_EQ(cp::EncodeKey({'q', 16, true}), "");
}

}  // namespace
}  // namespace brelk
