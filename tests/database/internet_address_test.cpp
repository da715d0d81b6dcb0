// The internet address in an entry's reserved bytes: a record image built by hand from the layout,
// the records that read as an address and those that do not, and the address going with its entry
// through an append under a new id, an edit and another entry's kill.
#include "database/internet_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "database/data_file.h"
#include "database_fixture.h"

namespace brelk {
namespace {

using testing::MakeEntry;
using testing::MemoryDatabase;

// CRC-32/ISO-HDLC bit by bit, apart from the door's table: over bytes 0-1 and 421-476.
std::uint32_t ExpectedCheck(const EntryBytes& rec) {
  std::uint32_t crc = 0xFFFFFFFFu;
  auto feed = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      crc ^= rec[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  };
  feed(0, 2);
  feed(421, 477);
  return ~crc;
}

// Writes the check value a record's other bytes call for, so that a case changes only one thing.
void Reseal(EntryBytes& rec) {
  const std::uint32_t crc = ExpectedCheck(rec);
  for (std::size_t i = 0; i < 4; ++i) rec[477 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

InternetAddress Sample() {
  InternetAddress a;
  a.host = "bbs.example.org";
  a.telnetPort = 23;
  a.sshPort = 2222;
  a.lastAnswered = 45000;
  a.lastChecked = 45002;
  a.lastOutcome = CheckOutcome::kSilent;
  return a;
}

// Entry 298 with Sample()'s address, byte by byte from the README's table; the check value was
// computed apart from this code, with Python's zlib.crc32 over bytes 0-1 and 421-476.
EntryBytes HandBuiltImage() {
  BbsEntry blank;
  blank.entryId = 298;
  EntryBytes img = EncodeEntry(blank);
  const std::uint8_t head[17] = {
      'V',  0x01,              // marker, version
      0x17, 0x00,              // telnet 23
      0xAE, 0x08,              // ssh 2222
      0x00, 0x00,              // rlogin not offered
      0xC8, 0xAF, 0x00, 0x00,  // last answered, day 45000
      0xCA, 0xAF, 0x00, 0x00,  // last checked, day 45002
      0x02,                    // connected but silent
  };
  std::memcpy(img.data() + 421, head, sizeof head);
  std::memcpy(img.data() + 438, "bbs.example.org", 15);  // 24 zero bytes follow
  const std::uint8_t check[4] = {0x4C, 0x45, 0xF3, 0x12};  // CRC-32 0x12F3454C
  std::memcpy(img.data() + 477, check, sizeof check);
  return img;
}

TEST(InternetAddressRecord, ReadsAndWritesTheHandBuiltImage) {
  const EntryBytes img = HandBuiltImage();
  ASSERT_EQ(ExpectedCheck(img), 0x12F3454Cu);
  EXPECT_EQ(ReadInternetAddress(DecodeEntry(img)), Sample());

  // Written over reserved bytes that held something else: every byte not in use is zero.
  BbsEntry e;
  e.entryId = 298;
  e.reserved.fill(0xEE);
  ASSERT_TRUE(SetInternetAddress(e, Sample()));
  EXPECT_EQ(EncodeEntry(e), img);

  ClearInternetAddress(e);
  EXPECT_EQ(e.reserved, decltype(e.reserved){});
  EXPECT_EQ(ReadInternetAddress(e), std::nullopt);
}

// Each case starts from the hand-built image and changes it.
struct RecordCase {
  const char* name;
  std::function<void(EntryBytes&)> change;
  bool isAddress;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordCaseTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordCaseTest, ReadsAsAddressOrNone) {
  EntryBytes rec = HandBuiltImage();
  GetParam().change(rec);
  EXPECT_EQ(ReadInternetAddress(DecodeEntry(rec)).has_value(), GetParam().isAddress);
}

void PutHost(EntryBytes& rec, const std::string& host) {
  std::fill_n(rec.begin() + 438, 39, std::uint8_t{0});
  std::copy(host.begin(), host.end(), rec.begin() + 438);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCaseTest,
    ::testing::Values(
        RecordCase{"AsBuilt", [](EntryBytes&) {}, true},
        RecordCase{"AllZero", [](EntryBytes& r) { std::memset(r.data() + 421, 0, 60); }, false},
        RecordCase{"AllBlanks", [](EntryBytes& r) { std::memset(r.data() + 421, ' ', 60); }, false},
        RecordCase{"Garbage",
                   [](EntryBytes& r) {
                     for (std::size_t i = 421; i < 481; ++i) r[i] = static_cast<std::uint8_t>(i * 7);
                   },
                   false},
        // Another entry's reserved bytes under this entry's id: what an older door's add leaves.
        RecordCase{"CopiedUnderANewId", [](EntryBytes& r) { r[0] = 0x2B; }, false},
        RecordCase{"WrongVersion", [](EntryBytes& r) { r[422] = 2, Reseal(r); }, false},
        RecordCase{"WrongMarker", [](EntryBytes& r) { r[421] = 'W', Reseal(r); }, false},
        RecordCase{"UnknownOutcome", [](EntryBytes& r) { r[437] = 8, Reseal(r); }, false},
        RecordCase{"EveryOutcomeKnown", [](EntryBytes& r) { r[437] = 7, Reseal(r); }, true},
        RecordCase{"NoPortAtAll", [](EntryBytes& r) { std::memset(r.data() + 423, 0, 6), Reseal(r); }, false},
        RecordCase{"HostAtMaximumLength", [](EntryBytes& r) { PutHost(r, std::string(35, 'b') + ".org"), Reseal(r); },
                   true},
        RecordCase{"Ipv6HostAtMaximumLength",
                   [](EntryBytes& r) { PutHost(r, "fe80:1234:5678:9abc:def0:1234:5678:9abc"), Reseal(r); }, true},
        RecordCase{"HostEmpty", [](EntryBytes& r) { PutHost(r, ""), Reseal(r); }, false},
        RecordCase{"ByteAfterTheHostsZero", [](EntryBytes& r) { r[476] = 'x', Reseal(r); }, false},
        RecordCase{"HostNotAsKept", [](EntryBytes& r) { PutHost(r, "BBS.example.org"), Reseal(r); }, false},
        RecordCase{"HostWithAControlByte", [](EntryBytes& r) { PutHost(r, "bbs.\x1b.org"), Reseal(r); }, false},
        RecordCase{"Ipv6NotCompressed", [](EntryBytes& r) { PutHost(r, "2001:db8:0:0:0:0:0:1"), Reseal(r); }, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(InternetAddressRecord, ACorruptedByteAnywhereItCoversLosesTheAddress) {
  const EntryBytes img = HandBuiltImage();
  for (std::size_t at = 0; at < kEntrySize; ++at) {
    for (int flip : {0x01, 0x80, 0xFF}) {
      EntryBytes rec = img;
      rec[at] = static_cast<std::uint8_t>(rec[at] ^ flip);
      const bool covered = at < 2 || at >= entry::kReservedOffset;
      EXPECT_EQ(ReadInternetAddress(DecodeEntry(rec)).has_value(), !covered) << "byte " << at << " ^ " << flip;
    }
  }
}

TEST(InternetAddressRecord, RefusesToStoreWhatItCouldNotReadBack) {
  auto refused = [](const std::function<void(InternetAddress&)>& change) {
    InternetAddress a = Sample();
    change(a);
    BbsEntry e;
    e.reserved.fill(0x5A);
    const BbsEntry before = e;
    return !SetInternetAddress(e, a) && e == before;
  };
  EXPECT_TRUE(refused([](InternetAddress& a) { a.host = std::string(36, 'b') + ".org"; }));  // 40, never cut
  EXPECT_TRUE(refused([](InternetAddress& a) { a.host = "Bbs.example.org"; }));
  EXPECT_TRUE(refused([](InternetAddress& a) { a.host = "bbs example.org"; }));
  EXPECT_TRUE(refused([](InternetAddress& a) { a.host = ""; }));
  EXPECT_TRUE(refused([](InternetAddress& a) { a.telnetPort = a.sshPort = a.rloginPort = 0; }));
  EXPECT_TRUE(refused([](InternetAddress& a) { a.lastOutcome = static_cast<CheckOutcome>(9); }));
  EXPECT_FALSE(refused([](InternetAddress& a) { a.host = std::string(35, 'b') + ".org"; }));  // 39
  EXPECT_FALSE(refused([](InternetAddress& a) { a.rloginPort = 65535, a.lastAnswered = -1; }));
}

// ---- With the data file --------------------------------------------------------------------

BbsEntry WithAddress(BbsEntry e, std::string_view host) {
  InternetAddress a = Sample();
  a.host = host;
  EXPECT_TRUE(SetInternetAddress(e, a));
  return e;
}

std::string HostOf(const BbsEntry& e) {
  const std::optional<InternetAddress> a = ReadInternetAddress(e);
  return a ? a->host : "(none)";
}

TEST(InternetAddressInTheList, AppendSealsAnAddressUnderTheNewId) {
  MemoryDatabase db;
  db.Store({WithAddress(MakeEntry("a", "1", 0, 0, 1), "a.example.org"), MakeEntry("b", "2", 0, 0, 2)});
  // The id the form opened with is taken by now: the address goes to the entry's new id.
  BbsEntry mine = WithAddress(MakeEntry("Mine", "3", 0, 0, 2), "mine.example.org");
  db.data.WithDataLock([&](const DataFileLock& lock) { db.data.AppendEntry(lock, mine); });
  EXPECT_EQ(mine.entryId, 3);
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(3)), "mine.example.org");

  // Reserved bytes holding entry 1's address, as an entry built from it and kept them would: the
  // new entry gets none, and its bytes are left as they came.
  BbsEntry copied = MakeEntry("Copied", "4", 0, 0, 0);
  copied.reserved = db.data.ReadEntryKeepingLabel(1).reserved;
  db.data.WithDataLock([&](const DataFileLock& lock) { db.data.AppendEntry(lock, copied); });
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(4)), "(none)");
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(4).reserved, db.data.ReadEntryKeepingLabel(1).reserved);
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(1)), "a.example.org");
}

TEST(InternetAddressInTheList, AnEntryClearedForAnAddAfterAnotherWasReadHasNoAddress) {
  MemoryDatabase db;
  db.Store({WithAddress(MakeEntry("a", "1", 0, 0, 1), "a.example.org")});
  // The working entry still holds entry 1, id and all, when the caller chooses Add.
  BbsEntry working = db.data.ReadEntryKeepingLabel(1);
  ClearEntry(working, "Caller");
  working.bbsName = "New";
  working.node1Phone = "2";
  db.data.WithDataLock([&](const DataFileLock& lock) { db.data.AppendEntry(lock, working); });
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(2)), "(none)");
}

TEST(InternetAddressInTheList, AppendEntriesSealsEachAsItsIdIsGiven) {
  MemoryDatabase db;
  db.Store({WithAddress(MakeEntry("a", "1", 0, 0, 5), "a.example.org")});
  BbsEntry garbage = MakeEntry("g", "3");
  for (std::size_t i = 0; i < garbage.reserved.size(); ++i) garbage.reserved[i] = static_cast<std::uint8_t>(i);
  BbsEntry copied = MakeEntry("c", "4");
  copied.reserved = db.data.ReadEntryKeepingLabel(1).reserved;
  std::vector<BbsEntry> batch = {WithAddress(MakeEntry("b", "2", 0, 0, 0), "b.example.org"), garbage, copied};
  db.data.WithDataLock([&](const DataFileLock& lock) { db.data.AppendEntries(lock, batch); });

  EXPECT_EQ(db.data.ReadEntryKeepingLabel(2).entryId, 6);
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(2)), "b.example.org");
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(3).reserved, garbage.reserved);
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(4)), "(none)");
}

TEST(InternetAddressInTheList, StaysWithItsEntryThroughAnEditAndAnotherEntrysKill) {
  MemoryDatabase db;
  db.Store({MakeEntry("a", "1", 0, 0, 1), WithAddress(MakeEntry("b", "2", 0, 0, 2), "b.example.org"),
            WithAddress(MakeEntry("c", "3", 0, 0, 3), "c.example.org")});
  BbsEntry edited = db.data.ReadEntryKeepingLabel(3);
  edited.bbsName = StoredText("c edited", entry::kBbsNameWidth);
  EXPECT_TRUE(
      db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.RewriteEntryIfSame(lock, 3, 3, edited); }));
  EXPECT_TRUE(db.data.WithDataLock([&](const DataFileLock& lock) { return db.data.DeleteEntryById(lock, 1); }));

  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(1)), "b.example.org");
  EXPECT_EQ(HostOf(db.data.ReadEntryKeepingLabel(2)), "c.example.org");
  EXPECT_EQ(VisibleText(db.data.ReadEntryKeepingLabel(2).bbsName), "c edited");
}

}  // namespace
}  // namespace brelk
