// set and convert-phone-addresses against the list in memory: the entry found by its id under the
// lock, so a kill another node made before the lock is never undone; the check results of a
// changed address cleared; other programs' reserved bytes never overwritten; one rebuild.
#include "admin/address_edit.h"

#include <gtest/gtest.h>

#include "database/address_text.h"
#include "database/data_file_lock.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"
#include "../database/database_fixture.h"

namespace brelk::admin {
namespace {

using testing::EncodeAll;
using testing::MakeEntry;
using testing::MemoryDatabase;

// Runs SetEntryAddress and ConvertPhoneAddresses on a MemoryDatabase, whose files are a map from
// name to contents that a test can snapshot, compare or swap under the code being tested. Entries
// come from MakeEntry, get an address through WithAddress and are stored; Asked and ChangeOf then
// build the change. Read turns the data file back into entries afterwards and judges the indexes,
// while Files gives a copy for the cases where not a byte may differ.
BbsEntry WithAddress(BbsEntry e, const InternetAddress& a) {
  EXPECT_TRUE(SetInternetAddress(e, a));
  return e;
}

// A change as `set` is given it: a host (nullptr: none) and ports (-1: not given).
struct Asked {
  const char* host = nullptr;
  // Zero is a real request, not an absent one: {.ssh = 0} drops the ssh port. That is why "not
  // given" needs a value outside the port range.
  int telnet = -1, ssh = -1, rlogin = -1;
  bool clear = false;
};
// Sets only the members that were asked for and leaves the others as AddressChange makes them, so
// a change of one port does not also name the host or the other ports.
AddressChange ChangeOf(const Asked& asked) {
  AddressChange c;
  if (asked.host) c.host = asked.host;
  if (asked.telnet >= 0) c.telnetPort = static_cast<std::uint16_t>(asked.telnet);
  if (asked.ssh >= 0) c.sshPort = static_cast<std::uint16_t>(asked.ssh);
  if (asked.rlogin >= 0) c.rloginPort = static_cast<std::uint16_t>(asked.rlogin);
  c.clear = asked.clear;
  return c;
}

// Builds an address that already has check results, so a test can see whether a change kept or
// cleared them. A port of 0 is a service not offered.
InternetAddress Checked(std::string host, std::uint16_t telnet, std::uint16_t ssh) {
  InternetAddress a;
  a.host = std::move(host);
  a.telnetPort = telnet;
  a.sshPort = ssh;
  a.lastAnswered = a.lastChecked = 46000;
  a.lastOutcome = CheckOutcome::kAnswered;
  return a;
}

// The files but the lock file, which taking the lock leaves behind.
std::map<std::string, std::string> Files(const MemoryDatabase& db) {
  std::map<std::string, std::string> files = db.files.files;
  // Erasing a name that is not in the map does nothing, so this works before the first lock as
  // well as after it.
  files.erase(kDataLockFileName);
  return files;
}

// The list as stored after the change, and whether its indexes are a rebuild's.
struct Stored {
  std::vector<BbsEntry> entries;
  bool indexesRebuilt;
};
Stored Read(MemoryDatabase& db) {
  Stored s;
  // Record numbers start at 1, so record r ends up at entries[r - 1].
  for (std::int32_t r = 1; r <= db.data.RecordCount(); ++r) s.entries.push_back(db.data.ReadEntryKeepingLabel(r));
  const std::string& dat = db.files.files[kDataFileName];
  // Both must hold: no reindex marker left behind, and a names index equal to the one computed
  // from the data file as it is now. The other index files are not compared.
  s.indexesRebuilt = !db.files.files.contains(kReindexMarkerFileName) &&
                     db.files.files[kNamesIndexFileName] == IndexFileContents(testing::AsBytes(dat))[0];
  return s;
}

// The ids 3 and 9 differ from the record numbers 1 and 2, so code that took an id for a record
// number could not pass.
TEST(AddressEditTest, SetChangesTheEntryWithTheId) {
  struct Case {
    const char* what;
    Asked change;
    std::string text;  // AddressText after
    bool resultsKept;
  };
  // "OLD.example.org" equals the stored host once lowercased, so it counts as no change and the
  // check results stay. Dropping ssh leaves telnet on 23 alone, which AddressText writes as the
  // bare host.
  const std::vector<Case> cases{
      {"host", {.host = "new.example.org"}, "new.example.org telnet:23 ssh:22", false},
      {"same host", {.host = "OLD.example.org"}, "old.example.org telnet:23 ssh:22", true},
      {"port dropped", {.ssh = 0}, "old.example.org", false},
      {"port added", {.rlogin = 1513}, "old.example.org telnet:23 ssh:22 rlogin:1513", false},
      {"IPv6 in brackets", {.host = "[2001:DB8::1]"}, "[2001:db8::1] telnet:23 ssh:22", false},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    db.Store({MakeEntry("First", "555-0001", 35000, 2400, 3),
              WithAddress(MakeEntry("Second", "555-0002", 35000, 2400, 9), Checked("old.example.org", 23, 22))});
    const AddressEdit edit = SetEntryAddress(db.data, 9, ChangeOf(c.change));
    EXPECT_EQ(edit.outcome, c.resultsKept ? AddressEdit::Outcome::kUnchanged : AddressEdit::Outcome::kChanged) << c.what;
    const Stored after = Read(db);
    const InternetAddress a = *ReadInternetAddress(after.entries[1]);
    EXPECT_EQ(AddressText(a), c.text) << c.what;
    EXPECT_EQ(a.lastOutcome, c.resultsKept ? CheckOutcome::kAnswered : CheckOutcome::kNone) << c.what;
    // The results start at day 46000, so a 0 here can only come from clearing.
    EXPECT_EQ(a.lastChecked, c.resultsKept ? 46000 : 0) << c.what;
    // The neighbour must come back untouched. The helper needs its testing:: prefix because this
    // file's own struct Stored would be found first.
    EXPECT_EQ(after.entries[0], testing::Stored(MakeEntry("First", "555-0001", 35000, 2400, 3))) << c.what;
    // A rebuild is demanded only of the cases that changed something; for the unchanged host the
    // state of the indexes is left open.
    EXPECT_TRUE(after.indexesRebuilt || c.resultsKept) << c.what;
  }
}

TEST(AddressEditTest, RefusalsWriteNothing) {
  BbsEntry foreign = MakeEntry("Foreign", "555-0003", 35000, 2400, 4);
  foreign.reserved[10] = 0x42;  // not an address: another program's bytes
  // Id 1 has no address, id 2 offers telnet only, id 4 holds foreign bytes, and id 7 is
  // deliberately absent.
  const std::vector<BbsEntry> list{MakeEntry("Plain", "555-0001", 35000, 2400, 1),
                                   WithAddress(MakeEntry("Net", "555-0002", 35000, 2400, 2), Checked("n.example.org", 23, 0)),
                                   foreign};
  struct Case {
    std::int16_t id;
    Asked change;
    AddressEdit::Outcome outcome;
    std::string problem;
  };
  using O = AddressEdit::Outcome;
  // Entry 2 has no ssh port, so setting telnet to 0 would leave it without a service. Clearing
  // entry 1, which has no address, is kUnchanged and not a refusal.
  const std::vector<Case> cases{
      {7, {.host = "x.example.org"}, O::kNoSuchEntry, ""},
      {1, {.ssh = 22}, O::kRefused, "the entry has no address yet: give its host with --host"},
      {1, {.host = "bad host"}, O::kRefused, "--host: a host has no blanks in it"},
      {1, {.host = "h.example.org:23"}, O::kRefused, "--host: a port is given on its own, not after the host"},
      {2, {.telnet = 0}, O::kRefused, "the address would offer no service; --clear-address removes it"},
      {4, {.host = "f.example.org"}, O::kRefused,
       "its reserved bytes hold data that is not an address (another program may have written them); "
       "--clear-address removes them first"},
      {1, {.clear = true}, O::kUnchanged, ""},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    db.Store(list);
    // Taken after Store, so a difference later can only come from SetEntryAddress.
    const std::map<std::string, std::string> before = Files(db);
    const AddressEdit edit = SetEntryAddress(db.data, c.id, ChangeOf(c.change));
    EXPECT_EQ(edit.outcome, c.outcome) << c.id;
    EXPECT_EQ(edit.problem, c.problem) << c.id;
    EXPECT_TRUE(Files(db) == before) << c.id;
  }
  MemoryDatabase db;
  db.Store(list);
  // Clearing is the one change accepted over foreign bytes: entry 4, which refused a host above,
  // is now emptied to zeros.
  EXPECT_EQ(SetEntryAddress(db.data, 4, ChangeOf({.clear = true})).outcome, O::kChanged);
  EXPECT_EQ(Read(db).entries[2].reserved, (std::array<std::uint8_t, entry::kReservedWidth>{}));
}

TEST(AddressEditTest, AKillBeforeTheLockIsNeverUndone) {
  // Another node kills entry 2 while this one waits for the lock; what set finds under the lock is
  // the list without it, so nothing brings it back and no other record is touched.
  MemoryDatabase db;
  const std::vector<BbsEntry> list{MakeEntry("One", "555-0001", 35000, 2400, 1),
                                   MakeEntry("Two", "555-0002", 35000, 2400, 2),
                                   MakeEntry("Three", "555-0003", 35000, 2400, 3)};
  db.Store(list);
  // The data file once entry 2 is gone: id 3 now sits in record 2.
  const std::string afterKill = EncodeAll({list[0], list[2]});
  bool killed = false;
  // Runs before the file operations of the list. Swapping the data file at the lock step puts the
  // kill after SetEntryAddress was called but before it holds the lock; killed limits the swap to
  // the first lock.
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "lock" && path == kDataLockFileName && !killed) {
      killed = true;
      db.files.files[kDataFileName] = afterKill;
    }
  };
  EXPECT_EQ(SetEntryAddress(db.data, 2, ChangeOf({.host = "two.example.org"})).outcome,
            AddressEdit::Outcome::kNoSuchEntry);
  EXPECT_TRUE(db.files.files[kDataFileName] == afterKill);
  // The same for the entry after it, which moved up a record: found by its id where it is now.
  EXPECT_EQ(SetEntryAddress(db.data, 3, ChangeOf({.host = "three.example.org"})).outcome,
            AddressEdit::Outcome::kChanged);
  const Stored after = Read(db);
  // An assertion that stops the test, since entries[1] is read below.
  ASSERT_EQ(after.entries.size(), 2u);
  EXPECT_EQ(after.entries[0], testing::Stored(list[0]));
  EXPECT_EQ(ReadInternetAddress(after.entries[1])->host, "three.example.org");
}

TEST(AddressEditTest, ConvertMovesPhoneAddressesAndLeavesThePhones) {
  BbsEntry node2 = MakeEntry("Node Two", "555-0002", 35000, 2400, 2);
  node2.node2Phone = "telnet://b.example/";
  BbsEntry foreign = MakeEntry("Foreign", "f.example.org", 35000, 2400, 4);
  foreign.reserved[0] = 0x01;
  // Entries 1 and 2 hold an address in a phone field and can be moved. Entry 3 has a plain number,
  // entry 4 an address but foreign reserved bytes, and entry 5 already has an address of its own.
  const std::vector<BbsEntry> list{MakeEntry("Node One", "one.example.org", 35000, 2400, 1), node2,
                                   MakeEntry("Phone", "555-0003", 35000, 2400, 3), foreign,
                                   WithAddress(MakeEntry("Own", "own.example.org", 35000, 2400, 5),
                                               Checked("other.example.org", 23, 0))};
  MemoryDatabase db;
  db.Store(list);
  const std::map<std::string, std::string> before = Files(db);
  // With true the result is the same report, moved flags included, but nothing is written.
  std::vector<PhoneAddress> found = ConvertPhoneAddresses(db.data, true);
  EXPECT_TRUE(Files(db) == before);  // a dry run
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(std::make_tuple(found[0].entryId, found[0].field, AddressText(found[0].address), found[0].moved),
            std::make_tuple(std::int16_t{1}, std::string("node1_phone"), std::string("one.example.org"), true));
  EXPECT_EQ(std::make_tuple(found[1].entryId, found[1].field, AddressText(found[1].address), found[1].moved),
            std::make_tuple(std::int16_t{2}, std::string("node2_phone"), std::string("b.example"), true));
  // Entry 4 is reported with moved false because its reserved bytes are taken; entries 3 and 5 are
  // not reported.
  EXPECT_EQ(std::make_tuple(found[2].entryId, found[2].moved), std::make_tuple(std::int16_t{4}, false));

  found = ConvertPhoneAddresses(db.data, false);
  const Stored after = Read(db);
  EXPECT_TRUE(after.indexesRebuilt);
  // One index serves both lists here, because the first two entries are also the first two found.
  for (std::size_t i : {0u, 1u}) {
    BbsEntry phonesOnly = after.entries[i];
    // Taking the new address off a copy must give back the original entry, which shows that the
    // address was the only thing added.
    ClearInternetAddress(phonesOnly);
    EXPECT_EQ(phonesOnly, testing::Stored(list[i]));  // the phone fields as they were
    EXPECT_EQ(ReadInternetAddress(after.entries[i]), found[i].address);
  }
  for (std::size_t i : {2u, 3u, 4u}) EXPECT_EQ(after.entries[i], testing::Stored(list[i]));
  // The moved entries now have their own address and are passed over, as entry 5 was, although
  // their phones still hold one.
  EXPECT_EQ(ConvertPhoneAddresses(db.data, false).size(), 1u);  // the foreign one, left again
}

}  // namespace
}  // namespace brelk::admin
