// The 481-byte entry record against byte images built by hand from the field table: offsets,
// little-endian integers, blank padding, zero bytes where nothing was written, reserved bytes.
#include "database/bbs_entry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelk {
namespace {

using Image = EntryBytes;

void Put(Image& img, std::size_t offset, std::string_view text) { std::memcpy(img.data() + offset, text.data(), text.size()); }
void Blanks(Image& img, std::size_t offset, std::size_t count) { std::memset(img.data() + offset, ' ', count); }

// A record as another program might have left it: some fields blank-padded, some with zero
// bytes behind the value, one never written at all, and reserved bytes in use.
Image HandBuiltImage() {
  Image img{};  // zero wherever nothing is written below
  img[0] = 0x2A, img[1] = 0x01;  // entryId 298
  Blanks(img, 2, 25), Put(img, 2, "Mary Ann");
  img[27] = 0x67, img[28] = 0x8A, img[29] = 0x00, img[30] = 0x00;  // updated 35431
  Blanks(img, 31, 40), Put(img, 31, "Night Owl");
  Put(img, 71, "Tulsa, OK");  // followed by 31 zero bytes
  // sysop at 111..140 never written: all zero
  Blanks(img, 141, 20), Put(img, 141, "Wildcat! 4");
  Blanks(img, 161, 20), Put(img, 161, "918-555-0199");
  Blanks(img, 181, 20);
  Blanks(img, 201, 30), Put(img, 201, "1:170/400");
  img[231] = 0x00, img[232] = 0x04;  // hdMegs 1024
  img[233] = 0x07, img[234] = 0x00;  // cdRoms 7
  img[235] = 0x80, img[236] = 0x70, img[237] = 0x00, img[238] = 0x00;  // maxBaud 28800
  Blanks(img, 239, 60), Put(img, 239, "Best door games in town");
  Blanks(img, 299, 60);
  Put(img, 359, "x");
  img[419] = 0x89, img[420] = 0x00;  // flags 137
  for (std::size_t i = 421; i < 481; ++i) img[i] = static_cast<std::uint8_t>(i * 7);
  return img;
}

TEST(BbsEntryRecord, DecodesEveryFieldAtItsOffset) {
  const BbsEntry e = DecodeEntry(HandBuiltImage());
  EXPECT_EQ(e.entryId, 298);
  EXPECT_EQ(e.enteredBy, "Mary Ann" + std::string(17, ' '));
  EXPECT_EQ(e.updated, 35431);
  EXPECT_EQ(e.bbsName, "Night Owl" + std::string(31, ' '));
  EXPECT_EQ(e.location, "Tulsa, OK" + std::string(31, '\0'));
  EXPECT_EQ(e.sysop, std::string(30, '\0'));
  EXPECT_EQ(e.software, "Wildcat! 4" + std::string(10, ' '));
  EXPECT_EQ(e.node1Phone, "918-555-0199" + std::string(8, ' '));
  EXPECT_EQ(e.node2Phone, std::string(20, ' '));
  EXPECT_EQ(e.netAddress, "1:170/400" + std::string(21, ' '));
  EXPECT_EQ(e.hdMegs, 1024);
  EXPECT_EQ(e.cdRoms, 7);
  EXPECT_EQ(e.maxBaud, 28800);
  EXPECT_EQ(e.comment1, "Best door games in town" + std::string(37, ' '));
  EXPECT_EQ(e.comment2, std::string(60, ' '));
  EXPECT_EQ(e.comment3, "x" + std::string(59, '\0'));
  EXPECT_EQ(e.flags, 137);
  EXPECT_EQ(e.flags & feature::kCallBack, feature::kCallBack);
  EXPECT_EQ(e.flags & feature::kRipGraphics, feature::kRipGraphics);
  EXPECT_EQ(e.flags & feature::kV34, feature::kV34);
  EXPECT_EQ(e.flags & ~(feature::kCallBack | feature::kRipGraphics | feature::kV34), 0);
  EXPECT_EQ(e.reserved[0], static_cast<std::uint8_t>(421 * 7));
  EXPECT_EQ(e.reserved[59], static_cast<std::uint8_t>(480 * 7));
  EXPECT_EQ(VisibleText(e.location), "Tulsa, OK");
  EXPECT_EQ(VisibleText(e.sysop), "");
}

TEST(BbsEntryRecord, RewritingKeepsEveryByteItDidNotChange) {
  const Image img = HandBuiltImage();
  BbsEntry e = DecodeEntry(img);
  EXPECT_EQ(EncodeEntry(e), img);

  // A changed number touches only its own four bytes; zero bytes behind text values, the
  // all-zero sysop and the reserved bytes stay as they were.
  e.maxBaud = 33600;  // 0x8340
  Image expected = img;
  expected[235] = 0x40, expected[236] = 0x83;
  EXPECT_EQ(EncodeEntry(e), expected);

  // A text stored again as its own visible value is blank-padded over the whole width: the zero
  // bytes it held become blanks. A new value is padded the same way.
  e.location = StoredText(VisibleText(e.location), entry::kLocationWidth);
  e.sysop = StoredText(VisibleText(e.sysop), entry::kSysopWidth);
  Blanks(expected, 71, 40), Put(expected, 71, "Tulsa, OK");
  Blanks(expected, 111, 30);
  EXPECT_EQ(EncodeEntry(e), expected);
  e.location = StoredText("Tulsa, Oklahoma", entry::kLocationWidth);
  Blanks(expected, 71, 40), Put(expected, 71, "Tulsa, Oklahoma");
  EXPECT_EQ(EncodeEntry(e), expected);
  EXPECT_EQ(StoredText(std::string(45, 'L'), entry::kLocationWidth), std::string(40, 'L'));
}

TEST(BbsEntryRecord, NewEntryIsBlankPaddedWithZeroReservedBytes) {
  BbsEntry e;
  e.entryId = -2;
  e.bbsName = "Night Owl";  // nine characters: 31 blanks follow
  e.location = std::string(45, 'L');  // longer than the field: cut to 40
  e.updated = -1;
  e.hdMegs = 32767;
  e.cdRoms = -32768;
  e.maxBaud = 2400;
  e.flags = feature::kV32 | feature::kHst;

  Image expected{};
  expected[0] = 0xFE, expected[1] = 0xFF;
  // Every text field of the table, offset and width: all blanks unless set.
  const std::pair<std::size_t, std::size_t> textFields[] = {{2, 25},   {31, 40},  {71, 40},  {111, 30},
                                                            {141, 20}, {161, 20}, {181, 20}, {201, 30},
                                                            {239, 60}, {299, 60}, {359, 60}};
  for (auto [offset, width] : textFields) Blanks(expected, offset, width);
  Put(expected, 31, "Night Owl");
  Put(expected, 71, std::string(40, 'L'));
  expected[27] = expected[28] = expected[29] = expected[30] = 0xFF;
  expected[231] = 0xFF, expected[232] = 0x7F;
  expected[233] = 0x00, expected[234] = 0x80;
  expected[235] = 0x60, expected[236] = 0x09;
  expected[419] = 48;
  EXPECT_EQ(EncodeEntry(e), expected);
}

TEST(BbsEntryRecord, VisibleTextStripsBlanksAndZeroBytesAtBothEnds) {
  struct Case {
    std::string stored, visible;
    bool hasText;
  } cases[] = {
      {"", "", false},
      {std::string(20, ' '), "", false},
      {std::string("\0 \0 ", 4), "", false},
      {std::string(" \0Owl's Nest\0  ", 15), "Owl's Nest", true},
      {"a  b   ", "a  b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VisibleText(c.stored), c.visible) << c.visible;
    EXPECT_EQ(HasText(c.stored), c.hasText) << c.visible;
  }
}

}  // namespace
}  // namespace brelk
