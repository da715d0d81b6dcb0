// The two settings records against byte images laid out by hand from the field tables.
#include "config/settings_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace brelk {
namespace {

// Places bytes into an image at a fixed offset.
void Put(std::string& image, std::size_t offset, std::string_view bytes) { image.replace(offset, bytes.size(), bytes); }

std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

template <std::size_t N>
std::string Str(const std::array<std::uint8_t, N>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

std::string ProgramImage() {
  std::string img(540, '\0');
  Put(img, 0, Padded("The Quiet Harbour BBS", 40));
  Put(img, 40, Padded("Mary Ann Smith", 30));
  Put(img, 70, Padded("Harbourmaster", 30));
  Put(img, 100, std::string("\x04\x00", 2));  // nodeCount 4
  Put(img, 102, Padded("DORINFO#.DEF", 12));
  Put(img, 114, Padded("Back to the ^BBS^ you go!", 50));
  Put(img, 164, Padded("Line dropped.", 50));
  Put(img, 214, "RESERVED10");
  Put(img, 224, std::string("\xff\xff", 2));  // internetAddresses on
  Put(img, 226, Padded("/srv/bbs/files/SYNCTERM.LST", 50));
  Put(img, 276, std::string(48, '\x5a'));
  Put(img, 324, std::string("\x39\x30\x00\x00", 4));  // sysopSecLevel 12345
  Put(img, 328, std::string("\x02\x00", 2));           // listSortOrder 2
  Put(img, 330, Padded("/srv/bbs/lists/BBSLIST.ANS", 50));
  Put(img, 380, Padded("/srv/bbs/lists/BBSLIST.ASC", 50));
  Put(img, 430, Padded("@PAUSE@", 10));
  Put(img, 440, std::string(100, '\x7f'));
  return img;
}

TEST(ProgramSettingsCodec, DecodesEveryFieldAtItsOffset) {
  const ProgramSettings s = DecodeProgramSettings(Span(ProgramImage()));
  EXPECT_EQ(FieldText(s.boardName), "The Quiet Harbour BBS");
  EXPECT_EQ(s.boardName.size(), 40u);
  EXPECT_EQ(FieldText(s.sysopRealName), "Mary Ann Smith");
  EXPECT_EQ(FieldText(s.sysopAlias), "Harbourmaster");
  EXPECT_EQ(s.nodeCount, 4);
  EXPECT_EQ(FieldText(s.dropFileName), "DORINFO#.DEF");
  EXPECT_EQ(FieldText(s.bootUserMessage), "Back to the ^BBS^ you go!");
  EXPECT_EQ(FieldText(s.hangUpMessage), "Line dropped.");
  EXPECT_EQ(Str(s.reserved214), "RESERVED10");
  EXPECT_EQ(s.internetAddresses, -1);
  EXPECT_TRUE(InternetAddressesOn(s));
  EXPECT_EQ(FieldText(s.dialingDirectory), "/srv/bbs/files/SYNCTERM.LST");
  EXPECT_EQ(Str(s.reserved276), std::string(48, '\x5a'));
  EXPECT_EQ(s.sysopSecLevel, 12345);
  EXPECT_EQ(s.listSortOrder, 2);
  EXPECT_EQ(FieldText(s.ansiListFile), "/srv/bbs/lists/BBSLIST.ANS");
  EXPECT_EQ(FieldText(s.asciiListFile), "/srv/bbs/lists/BBSLIST.ASC");
  EXPECT_EQ(FieldText(s.listPauseCode), "@PAUSE@");
  EXPECT_EQ(Str(s.reserved440), std::string(100, '\x7f'));
}

TEST(ProgramSettingsCodec, EncodesBackToTheSameBytesReservedIncluded) {
  const std::string img = ProgramImage();
  EXPECT_EQ(Str(EncodeProgramSettings(DecodeProgramSettings(Span(img)))), img);
}

TEST(ProgramSettingsCodec, NegativeAndWideNumbersAreTwosComplementLittleEndian) {
  ProgramSettings s;
  s.nodeCount = -2;
  s.sysopSecLevel = -70000;  // 0xFFFEEE90
  s.listSortOrder = 0x1234;
  const std::string bytes = Str(EncodeProgramSettings(s));
  EXPECT_EQ(bytes.substr(100, 2), std::string("\xfe\xff", 2));
  EXPECT_EQ(bytes.substr(324, 4), std::string("\x90\xee\xfe\xff", 4));
  EXPECT_EQ(bytes.substr(328, 2), std::string("\x34\x12", 2));
}

TEST(ProgramSettingsCodec, FreshRecordIsAllZeroBytesAndReadsBlank) {
  const ProgramSettings fresh;
  const std::string bytes = Str(EncodeProgramSettings(fresh));
  EXPECT_EQ(bytes, std::string(540, '\0'));
  const ProgramSettings back = DecodeProgramSettings(Span(bytes));
  EXPECT_EQ(FieldText(back.boardName), "");
  EXPECT_EQ(CleanField(back.dropFileName), "");
  // The settings kept in what was reserved: off and empty in a record from before them.
  EXPECT_FALSE(InternetAddressesOn(back));
  EXPECT_EQ(FieldText(back.dialingDirectory), "");
}

TEST(ProgramSettingsCodec, InternetSettingsSitInWhatWasReservedAt224) {
  ProgramSettings s;
  s.internetAddresses = -1;
  s.dialingDirectory = "/srv/bbs/files/" + std::string(40, 'x');  // 55 characters: cut to 50
  const std::string bytes = Str(EncodeProgramSettings(s));
  EXPECT_EQ(bytes.substr(224, 2), std::string("\xff\xff", 2));
  EXPECT_EQ(bytes.substr(226, 50), "/srv/bbs/files/" + std::string(35, 'x'));
  EXPECT_EQ(bytes.substr(276, 48), std::string(48, '\0'));  // the rest stays reserved and zero
  EXPECT_EQ(bytes.substr(0, 224), std::string(224, '\0'));
  EXPECT_EQ(bytes.substr(324), std::string(216, '\0'));
  EXPECT_EQ(bytes.size(), 540u);

  // Whatever another writer left there, only 0 is off.
  std::string image(540, '\0');
  for (const char* stored : {"\x01\x00", "\x00\x80", "\xff\xff"}) {
    Put(image, 224, std::string(stored, 2));
    EXPECT_TRUE(InternetAddressesOn(DecodeProgramSettings(Span(image))));
  }
}

TEST(ProgramSettingsCodec, ShortValuesArePaddedWithBlanksLongOnesCut) {
  ProgramSettings s;
  s.dropFileName = "DOOR.SYS";
  s.listPauseCode = "0123456789ABCDEF";
  const std::string bytes = Str(EncodeProgramSettings(s));
  EXPECT_EQ(bytes.substr(102, 12), "DOOR.SYS    ");
  EXPECT_EQ(bytes.substr(430, 10), "0123456789");
  EXPECT_EQ(bytes[440], '\0');  // the cut value did not spill into the reserved bytes
}

TEST(ProgramSettingsCodec, ShortOrEmptyInputReadsTheMissingBytesAsZero) {
  const std::string head = ProgramImage().substr(0, 101);  // ends inside nodeCount
  const ProgramSettings s = DecodeProgramSettings(Span(head));
  EXPECT_EQ(FieldText(s.sysopAlias), "Harbourmaster");
  EXPECT_EQ(s.nodeCount, 4);  // low byte present, high byte zero
  EXPECT_EQ(s.sysopSecLevel, 0);
  EXPECT_EQ(Str(EncodeProgramSettings(DecodeProgramSettings({}))), std::string(540, '\0'));
}

std::string NodeImage() {
  std::string img(158, '\0');
  Put(img, 0, Padded("/srv/bbs/node3/", 50));
  Put(img, 50, std::string("\x03\x00", 2));
  Put(img, 52, std::string("\x07\x00", 2));
  Put(img, 54, std::string("\xff\xff", 2));
  Put(img, 56, std::string("\x00\x00", 2));
  Put(img, 58, std::string(100, '\x11'));
  return img;
}

TEST(NodeSettingsCodec, DecodesAndEncodesEveryField) {
  const std::string img = NodeImage();
  const NodeSettings n = DecodeNodeSettings(Span(img));
  EXPECT_EQ(FieldText(n.dropFilePath), "/srv/bbs/node3/");
  EXPECT_EQ(n.comPort, 3);
  EXPECT_EQ(n.irq, 7);
  EXPECT_EQ(n.useFossil, -1);
  EXPECT_EQ(n.runningNovell, 0);
  EXPECT_EQ(Str(n.reserved58), std::string(100, '\x11'));
  EXPECT_EQ(Str(EncodeNodeSettings(n)), img);
  EXPECT_EQ(Str(EncodeNodeSettings(NodeSettings{})), std::string(158, '\0'));
}

TEST(SettingsFieldText, ZeroBytesCountAsBlanks) {
  struct Case {
    std::string stored, text, cleaned;
  };
  const Case cases[] = {
      {std::string(12, '\0'), "", ""},
      {std::string("DOOR.SYS\0\0\0\0", 12), "DOOR.SYS", "DOOR.SYS"},
      {std::string("  A\0B  \0", 8), "  A B", "A B"},
      {"   ", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldText(c.stored), c.text);
    EXPECT_EQ(CleanField(c.stored), c.cleaned);
  }
}

}  // namespace
}  // namespace brelk
