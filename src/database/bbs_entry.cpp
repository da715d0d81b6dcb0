// Field-by-field coding of the BBS entry record; every byte of the 481 belongs to a field, so
// decoding and encoding again gives back the same bytes.
#include "database/bbs_entry.h"

#include <algorithm>
#include <cassert>

namespace brelk {

namespace {
// Moves a BBS entry between its fixed-width record and a BbsEntry, and converts single text fields
// between their stored and visible forms. Decoding and encoding walk the same offsets in the same
// order and leave padding alone, so trimming happens only when VisibleText is called. Blanks and
// zero bytes both count as padding here, while the code that builds fields pads with blanks.
bool IsPadding(char c) { return c == ' ' || c == '\0'; }
}  // namespace

// Assigns every member of e, so nothing of an entry decoded into it earlier survives.
void DecodeEntryInto(codec::Bytes rec, BbsEntry& e) {
  using namespace entry;
  // A whole record: the file readers cut BRELK.DAT into 481-byte records before any is decoded.
  assert(rec.size() >= kEntrySize);
  // Copies by width, not up to a terminator, so zero bytes inside or after the text stay in the
  // string and its length is always the field width.
  auto text = [&](std::string& field, std::size_t offset, std::size_t width) {
    field.assign(reinterpret_cast<const char*>(rec.data() + offset), width);
  };
  e.entryId = codec::GetInt16(rec, kEntryIdOffset);
  text(e.enteredBy, kEnteredByOffset, kEnteredByWidth);
  e.updated = codec::GetInt32(rec, kUpdatedOffset);
  text(e.bbsName, kBbsNameOffset, kBbsNameWidth);
  text(e.location, kLocationOffset, kLocationWidth);
  text(e.sysop, kSysopOffset, kSysopWidth);
  text(e.software, kSoftwareOffset, kSoftwareWidth);
  text(e.node1Phone, kNode1PhoneOffset, kNode1PhoneWidth);
  text(e.node2Phone, kNode2PhoneOffset, kNode2PhoneWidth);
  text(e.netAddress, kNetAddressOffset, kNetAddressWidth);
  e.hdMegs = codec::GetInt16(rec, kHdMegsOffset);
  e.cdRoms = codec::GetInt16(rec, kCdRomsOffset);
  e.maxBaud = codec::GetInt32(rec, kMaxBaudOffset);
  text(e.comment1, kComment1Offset, kCommentWidth);
  text(e.comment2, kComment2Offset, kCommentWidth);
  text(e.comment3, kComment3Offset, kCommentWidth);
  e.flags = codec::GetInt16(rec, kFlagsOffset);
  // Copied raw, since these 60 bytes (421 to 480) are not plain text and must survive a rewrite
  // unchanged.
  std::copy_n(rec.begin() + kReservedOffset, kReservedWidth, e.reserved.begin());
}

BbsEntry DecodeEntry(codec::Bytes rec) {
  BbsEntry e;
  DecodeEntryInto(rec, e);
  return e;
}

// rec must have room for all 481 bytes. The fields leave no gap between them, so whatever the
// buffer held before is replaced.
void EncodeEntry(const BbsEntry& e, codec::MutableBytes rec) {
  using namespace entry;
  codec::PutInt16(rec, kEntryIdOffset, e.entryId);
  codec::PutText(rec, kEnteredByOffset, kEnteredByWidth, e.enteredBy);
  codec::PutInt32(rec, kUpdatedOffset, e.updated);
  codec::PutText(rec, kBbsNameOffset, kBbsNameWidth, e.bbsName);
  codec::PutText(rec, kLocationOffset, kLocationWidth, e.location);
  codec::PutText(rec, kSysopOffset, kSysopWidth, e.sysop);
  codec::PutText(rec, kSoftwareOffset, kSoftwareWidth, e.software);
  codec::PutText(rec, kNode1PhoneOffset, kNode1PhoneWidth, e.node1Phone);
  codec::PutText(rec, kNode2PhoneOffset, kNode2PhoneWidth, e.node2Phone);
  codec::PutText(rec, kNetAddressOffset, kNetAddressWidth, e.netAddress);
  codec::PutInt16(rec, kHdMegsOffset, e.hdMegs);
  codec::PutInt16(rec, kCdRomsOffset, e.cdRoms);
  codec::PutInt32(rec, kMaxBaudOffset, e.maxBaud);
  codec::PutText(rec, kComment1Offset, kCommentWidth, e.comment1);
  codec::PutText(rec, kComment2Offset, kCommentWidth, e.comment2);
  codec::PutText(rec, kComment3Offset, kCommentWidth, e.comment3);
  codec::PutInt16(rec, kFlagsOffset, e.flags);
  std::copy(e.reserved.begin(), e.reserved.end(), rec.begin() + kReservedOffset);
}

EntryBytes EncodeEntry(const BbsEntry& e) {
  EntryBytes out{};
  EncodeEntry(e, out);
  return out;
}

std::string VisibleText(std::string_view stored) {
  const auto first = std::find_if_not(stored.begin(), stored.end(), IsPadding);
  // base() turns the reverse iterator into the position just past the last visible character: for
  // "  AB C " first is at 2 and last at 6, giving "AB C" with its inner blank kept.
  const auto last = std::find_if_not(stored.rbegin(), stored.rend(), IsPadding).base();
  // In an empty or all-padding field first is the end and last the beginning; without this test
  // the string would be built from a reversed range.
  return first < last ? std::string(first, last) : std::string();
}

std::string StoredText(std::string_view value, std::size_t width) {
  // substr stops at the end of a shorter value, so "ABC" at width 5 is taken whole and then padded
  // to "ABC  ".
  std::string out(value.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Stops at the first visible character and builds no string, unlike testing VisibleText for
// emptiness.
bool HasText(std::string_view stored) { return std::any_of(stored.begin(), stored.end(), [](char c) { return !IsPadding(c); }); }

void ClearEntry(BbsEntry& e, std::string_view callerName) {
  // Each text field becomes all blanks at its full width, as the record stores it.
  e.bbsName.assign(entry::kBbsNameWidth, ' ');
  e.location.assign(entry::kLocationWidth, ' ');
  e.sysop.assign(entry::kSysopWidth, ' ');
  e.software.assign(entry::kSoftwareWidth, ' ');
  e.node1Phone.assign(entry::kNode1PhoneWidth, ' ');
  e.node2Phone.assign(entry::kNode2PhoneWidth, ' ');
  e.netAddress.assign(entry::kNetAddressWidth, ' ');
  e.comment1.assign(entry::kCommentWidth, ' ');
  e.comment2.assign(entry::kCommentWidth, ' ');
  e.comment3.assign(entry::kCommentWidth, ' ');
  e.maxBaud = 0;
  e.hdMegs = 0;
  e.cdRoms = 0;
  e.flags = 0;
  e.updated = 0;
  // Cut first, then padded: a 30-character name keeps its first 25, a 3-character one gains 22
  // blanks. The full width matters because entries compare by their stored text, padding included.
  e.enteredBy = std::string(callerName.substr(0, entry::kEnteredByWidth));
  e.enteredBy.resize(entry::kEnteredByWidth, ' ');
  e.reserved.fill(0);
}

}  // namespace brelk
