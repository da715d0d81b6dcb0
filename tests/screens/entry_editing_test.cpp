// The add, lookup, edit and kill screens on the fake platform and an in-memory BBS list: what
// each leaves in BRELK.DAT and the index files, the duplicate and permission rules, and the
// outcomes when another node changed the list while the caller was typing (its change made at
// the moment the lock is taken).
#include "screens/entry_editing.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "core/text.h"
#include "database/address_text.h"
#include "database/index_files.h"
#include "screen_fixture.h"

namespace brelk::screen_test {
namespace {

// Leaves the form from whatever field is open and brings up the save question, so the scripts
// follow it with Y to store the entry.
constexpr char kCtrlZ[] = "\x1a";

// Fills the six fields the form requires, so an edit can go to Ctrl-Z at once without being sent
// to a blank one. The default owner is the fixture's caller, which lets the edit and kill tests
// pass the permission rule at any level; a test of refusal passes another owner.
BbsEntry Entry(std::int16_t id, std::string name, std::string phone1, std::string phone2 = "",
               std::string owner = "Jane Caller") {
  BbsEntry e;
  ClearEntry(e, owner);
  e.entryId = id;
  e.bbsName = name;
  e.location = "Here";
  e.sysop = "Sys";
  e.software = "Soft";
  e.node1Phone = phone1;
  e.node2Phone = phone2;
  e.maxBaud = 2400;
  // A date that differs from record to record, 35007 for id 7, and stays clear of the 35424 that a
  // save stamps, so a restamped record is noticed when whole records are compared.
  e.updated = 35000 + id;
  return e;
}

// The keys of a whole new entry: the required fields, then the second phone, then save.
std::string NewEntryKeys(std::string_view phone1, std::string_view phone2 = "") {
  // Each Enter moves on one field. After the second phone (field 6) two Enters pass over field 7
  // to the speed in field 8. The phones may be empty; an empty first phone saves only when an
  // address stands in for it.
  return "New BBS\rThere\rSysop\rSoft\r" + std::string(phone1) + "\r" + std::string(phone2) + "\r\r9600" + kCtrlZ + "Y";
}

// Common ground for the add, edit, lookup and kill tests: a list stored with matching indexes,
// byte copies to compare afterwards, and a way to let another node in at a chosen lock.
class EntryScreensTest : public ScreenTest {
 protected:
  // Every index file's bytes, for comparisons before and after.
  std::array<std::string, 4> Indexes() {
    std::array<std::string, 4> out;
    for (std::size_t k = 0; k < 4; ++k) out[k] = fake.files.files[kIndexFiles[k].fileName];
    return out;
  }
  // Leaves the data file and its indexes in step before the flow runs. The rebuild takes the data
  // lock once, so a test calls this before AtLock; otherwise the rebuild would use up the first
  // lock and the change would be overwritten or come too early.
  void StoreAndIndex(const std::vector<BbsEntry>& entries) {
    Store(entries);
    RebuildIndexes(data);
  }
  // Runs another node's change when this one takes the data lock for the nth time: a save
  // looks at the list under the lock (1) before it takes the lock again to write (2).
  void AtLock(std::function<void()> change, int nth = 1) {
    // The count lives inside the installed hook, so it lasts from call to call and starts at zero
    // when AtLock is called again. The hook runs before the lock operation goes ahead, so the
    // change is in the file by the time this node looks at it under the lock.
    fake.files.beforeOp = [change, nth, seen = 0](const std::string& op, const std::string&) mutable {
      // Operations other than a lock are not counted. With nth 2 the first lock makes seen 1 and
      // returns, the second makes it 2 and runs the change, and a third makes it 3 and returns, so
      // the change happens once.
      if (op != "lock" || ++seen != nth) return;
      change();
    };
  }
  // One object serves a whole test, also where a loop runs several flows; working() and
  // lookupDenied() are read from it after a lookup.
  EntryEditing flows{ctx};
};

// Nothing is stored first, so the add has to cope with a data file that does not exist and start
// the ids at 1.
TEST_F(EntryScreensTest, AddToMissingListCreatesRecordOneWithIdOne) {
  Type(NewEntryKeys("555-1234"));
  flows.AddNewEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].entryId, 1);
  EXPECT_EQ(VisibleText(stored[0].bbsName), "New BBS");
  EXPECT_EQ(VisibleText(stored[0].enteredBy), "Jane Caller");
  // The fake clock's date, 12-25-1996, as a day number: the stamp the form puts on a saved entry.
  EXPECT_EQ(stored[0].updated, 35424);
  EXPECT_EQ(stored[0].maxBaud, 9600);
  // An index holds two bytes per record, low byte first, so one record gives 01 00. The length 2
  // is spelled out because the zero byte would otherwise end the string after one character.
  for (const std::string& index : Indexes()) EXPECT_EQ(index, std::string("\x01\x00", 2));
  EXPECT_NE(Row(12).find("Adding Entry to Database"), std::string::npos);
  EXPECT_NE(Row(13).find("Updating Index Files"), std::string::npos);
}

TEST_F(EntryScreensTest, CancelledAddWritesNothing) {
  StoreAndIndex({Entry(1, "One", "1")});
  const std::string before = fake.files.files[kDataFileName];
  const auto indexes = Indexes();
  // Ctrl-C comes in the second field, after the name has been typed and left, so there is an edit
  // to throw away.
  Type(std::string("Abandoned\r") + "\x03");
  flows.AddNewEntry();
  EXPECT_EQ(fake.files.files[kDataFileName], before);
  EXPECT_EQ(Indexes(), indexes);
}

// The old phones go on the middle one of three stored entries, the new phones into the form;
// refused tells whether any of the four pairings counts as a match.
struct DuplicateCase {
  const char* name;
  std::string oldPhone1, oldPhone2, newPhone1, newPhone2;
  bool refused;
};
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class DuplicateTest : public EntryScreensTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateTest, RefusedOnlyForAMatchingPhone) {
  const DuplicateCase& c = GetParam();
  // The highest id is on the middle record on purpose. The new entry must get 7 + 1 = 8, while
  // counting from the last record's id or from the number of records would give 4. The match in
  // the middle also shows that the search does not stop at the first record or look just at the
  // last.
  StoreAndIndex({Entry(1, "First", "555-0001"), Entry(7, "Old", c.oldPhone1, c.oldPhone2), Entry(3, "Last", "555-0009")});
  const std::string before = fake.files.files[kDataFileName];
  const auto indexes = Indexes();
  Type(NewEntryKeys(c.newPhone1, c.newPhone2));
  flows.AddNewEntry();
  if (c.refused) {
    EXPECT_EQ(fake.files.files[kDataFileName], before);
    EXPECT_EQ(Indexes(), indexes);
    EXPECT_NE(Row(13).find("Found Entry With Duplicate Phone Number!"), std::string::npos);
    EXPECT_NE(Row(14).find("This Entry Was Not Added!"), std::string::npos);
  } else {
    const std::vector<BbsEntry> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(VisibleText(stored[3].bbsName), "New BBS");
    EXPECT_EQ(stored[3].entryId, 8);  // one above the highest id in the file
  }
}

// Both new phones are compared with both stored ones, but two blank second phones are no match, or
// nearly all entries would collide. The text is compared as typed: "555 1234" differs from
// "555-1234", and a leading blank makes another number.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateTest,
    ::testing::Values(DuplicateCase{"PrimaryEqualsPrimary", "555-1234", "", "555-1234", "", true},
                      DuplicateCase{"PrimaryEqualsStoredSecond", "555-0000", "555-1234", "555-1234", "", true},
                      DuplicateCase{"SecondEqualsStoredPrimary", "555-1234", "", "555-7777", "555-1234", true},
                      DuplicateCase{"SecondEqualsStoredSecond", "555-0000", "555-1234", "555-7777", "555-1234", true},
                      DuplicateCase{"BothSecondsBlank", "555-0000", "", "555-7777", "", false},
                      DuplicateCase{"BlankAgainstHyphen", "555-1234", "", "555 1234", "", false},
                      DuplicateCase{"LeadingBlank", "555-1234", "", " 555-1234", "", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EntryScreensTest, DuplicateCheckSeesAnEntryAddedByAnotherNodeWhileTyping) {
  StoreAndIndex({Entry(1, "One", "555-0001")});
  // The list has no matching phone when the form opens; the clash arrives just before the first
  // lock. A check made before typing and not repeated under the lock would let the add through and
  // leave three entries.
  AtLock([&] { Store({Entry(1, "One", "555-0001"), Entry(2, "Theirs", "555-1234")}); });
  Type(NewEntryKeys("555-1234"));
  flows.AddNewEntry();
  EXPECT_EQ(StoredEntries().size(), 2u);
  EXPECT_NE(Row(13).find("Found Entry With Duplicate Phone Number!"), std::string::npos);
}

// ---- The duplicate-address rule, with internet addresses on ----

BbsEntry WithAddress(BbsEntry e, std::string_view typed) {
  // The entry must already have its id, because the address is sealed to it. The typed text must
  // be a valid address, since the parse result is dereferenced unchecked. This is an EXPECT
  // because the ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(SetInternetAddress(e, *ParseAddressText(typed).address));
  return e;
}

// Up from field 1 to the address, back to field 1 with Enter, then the rest of a new entry.
std::string AddressEntryKeys(std::string_view address, std::string_view phone1 = "", std::string_view phone2 = "") {
  // The address goes in first, so that by the time the form is saved an empty first phone can be
  // filled from it. This works only with addresses switched on: without them Up from field 1 lands
  // on field 21, a feature flag.
  return "\x1b[A" + std::string(address) + "\r" + NewEntryKeys(phone1, phone2);
}

// The stored entry is built by a function so that the check inside WithAddress runs within the
// test that uses it and not while the table is being set up.
struct AddressCase {
  const char* name;
  std::function<BbsEntry()> stored;  // record 2, between two others
  std::string newAddress, newPhone1, newPhone2;
  const char* refusal;  // row 13 of a refused add; nullptr when added
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kSameAddress = "Found Entry With Duplicate Internet Address!";
constexpr const char* kSamePhone = "Found Entry With Duplicate Phone Number!";

const AddressCase kAddressCases[] = {
    {"SameHostAndPort", [] { return WithAddress(Entry(7, "Old", "555-0007"), "bbs.example.org"); },
     "BBS.example.org:23", "555-7777", "", kSameAddress},
    {"APortInCommonUnderAnotherService",
     [] { return WithAddress(Entry(7, "Old", "555-0007"), "bbs.example.org ssh:2222"); },
     "bbs.example.org:2222", "555-7777", "", kSameAddress},
    {"OneOfSeveralServicesInCommon",
     [] { return WithAddress(Entry(7, "Old", "555-0007"), "bbs.example.org telnet rlogin"); },
     "bbs.example.org ssh:2222 rlogin", "555-7777", "", kSameAddress},
    {"AnotherPortOfTheHost", [] { return WithAddress(Entry(7, "Old", "555-0007"), "bbs.example.org"); },
     "ssh://bbs.example.org", "555-7777", "", nullptr},
    {"AnotherHost", [] { return WithAddress(Entry(7, "Old", "555-0007"), "bbs.example.org"); },
     "bbs.example.net", "", "", nullptr},
    // An entry from before addresses, its host typed as its phone.
    {"AHostTypedAsAPhone", [] { return Entry(7, "Old", "bbs.example.org:2323"); },
     "telnet://bbs.example.org:2323/", "555-7777", "", kSameAddress},
    {"SameAddressWithThePhoneItFills", [] { return WithAddress(Entry(7, "Old", "bbs.example.org"), "bbs.example.org"); },
     "bbs.example.org", "", "", kSameAddress},
    // The phone filled from the address is compared as a phone: it matches this entry's.
    {"FilledPhoneIsAnotherEntrysPhone",
     [] { return WithAddress(Entry(7, "Old", "bbs.example.org"), "other.example.org"); },
     "bbs.example.org", "", "", kSamePhone},
    // Both hosts cut to "telnet.long-board-na" as a phone; the addresses differ.
    {"LongHostsCutToTheSamePhone",
     [] {
       // The phone field holds 20 bytes, and "telnet.long-board-na" is exactly the first 20 of
       // both hosts. The new entry's filled phone therefore equals the stored one, but it must not
       // be refused for that, as the full hosts show two different systems.
       return WithAddress(Entry(7, "Old", "telnet.long-board-na"), "telnet.long-board-name-one.example.org");
     },
     "telnet.long-board-name-two.example.org", "", "", nullptr},
    {"ACutHostsSecondPhoneIsStillCompared",
     [] {
       // Here the first phones agree just by the cut, as in the case before, but the second phone
       // 555-0070 was typed and is the same in both. Passing over the cut phone must not pass over
       // the rest of the entry.
       return WithAddress(Entry(7, "Old", "telnet.long-board-na", "555-0070"), "telnet.long-board-name-one.example.org");
     },
     "telnet.long-board-name-two.example.org", "", "555-0070", kSamePhone},
};

class DuplicateAddressTest : public EntryScreensTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(DuplicateAddressTest, RefusedForAHostAndPortAlreadyListed) {
  const AddressCase& c = GetParam();
  // Switched on before the keys run, since it decides whether Up from field 1 finds the address
  // field and whether addresses are compared at all.
  settings.internetAddresses = -1;
  StoreAndIndex({Entry(1, "First", "555-0001"), c.stored(), Entry(3, "Last", "555-0009")});
  const std::string before = fake.files.files[kDataFileName];
  const auto indexes = Indexes();
  Type(AddressEntryKeys(c.newAddress, c.newPhone1, c.newPhone2));
  flows.AddNewEntry();
  EXPECT_TRUE(fake.link.fromCaller.empty()) << "keys left over";
  if (c.refusal != nullptr) {
    EXPECT_EQ(fake.files.files[kDataFileName], before);
    EXPECT_EQ(Indexes(), indexes);
    // The whole row is compared because which refusal appears matters. Where both the address and
    // the phone filled from it match the same entry, the address message is the one expected.
    EXPECT_EQ(CleanField(Row(13)), c.refusal);
    EXPECT_EQ(CleanField(Row(14)), "This Entry Was Not Added!");
    EXPECT_EQ(fake.screen.At(20, 13).attr, Attribute(PcColour::kLightRed, PcColour::kBlack));
    EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(4));
    return;
  }
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 4u);
  // Sealed to the id the append gave it.
  EXPECT_EQ(stored[3].entryId, 8);
  const std::optional<InternetAddress> a = ReadInternetAddress(stored[3]);
  ASSERT_TRUE(a);
  // The expected host goes through the same parser, which drops the scheme and port and lowers the
  // case, so the comparison is with the form that gets stored.
  EXPECT_EQ(a->host, ParseAddressText(c.newAddress).address->host);
}

INSTANTIATE_TEST_SUITE_P(Cases, DuplicateAddressTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EntryScreensTest, DuplicateAddressCheckSeesAnEntryAddedByAnotherNodeWhileTyping) {
  settings.internetAddresses = -1;
  StoreAndIndex({Entry(1, "One", "555-0001")});
  // Their phone is 555-0002 and the new entry's phone is filled as "bbs.example.org", so the
  // address alone can cause the refusal.
  AtLock([&] { Store({Entry(1, "One", "555-0001"), WithAddress(Entry(2, "Theirs", "555-0002"), "bbs.example.org")}); });
  Type(AddressEntryKeys("bbs.example.org"));
  flows.AddNewEntry();
  EXPECT_EQ(StoredEntries().size(), 2u);
  EXPECT_EQ(CleanField(Row(13)), kSameAddress);
}

TEST_F(EntryScreensTest, AddAppendsBehindAnEntryAnotherNodeAddedWhileTyping) {
  StoreAndIndex({Entry(1, "One", "555-0001")});
  // The new entry must become record 3 with id 3. A position or id worked out before typing, when
  // the list had one entry, would give 2 and land on the other node's record.
  AtLock([&] { Store({Entry(1, "One", "555-0001"), Entry(2, "Theirs", "555-0002")}); });
  Type(NewEntryKeys("555-1234"));
  flows.AddNewEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(VisibleText(stored[1].bbsName), "Theirs");
  EXPECT_EQ(VisibleText(stored[2].bbsName), "New BBS");
  EXPECT_EQ(stored[2].entryId, 3);
  // The other node's change left the indexes still describing one record. Comparing them with
  // indexes computed from the data file as it now stands shows that the rebuild covered all three.
  EXPECT_EQ(IndexFileContents(AsBytes(fake.files.files[kDataFileName])), Indexes());
}

TEST_F(EntryScreensTest, FullListRefusedBeforeTheForm) {
  // The number of entries follows from the file's size, so blanks will do for records. The file is
  // set directly and not through StoreAndIndex, whose rebuild would take a lock and spoil the
  // count checked below.
  fake.files.files[kDataFileName] = std::string(static_cast<std::size_t>(kMaxEntries) * kEntrySize, ' ');
  const std::size_t clearsBefore = static_cast<std::size_t>(clearer.clears);
  flows.AddNewEntry();  // no keys typed: the form must not open
  EXPECT_NE(Row(13).find("The BBS List Is Full!"), std::string::npos);
  EXPECT_EQ(fake.screen.At(30, 13).attr, Attribute(PcColour::kLightRed, PcColour::kBlack));
  // One clear belongs to the refusal. Opening the form clears the screen as well, so a second
  // clear would mean that the caller was made to fill in an entry that has no room.
  EXPECT_EQ(static_cast<std::size_t>(clearer.clears), clearsBefore + 1);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(3));
  EXPECT_EQ(fake.files.files[kDataFileName].size(), static_cast<std::size_t>(kMaxEntries) * kEntrySize);
  EXPECT_EQ(fake.files.counts["lock"], 0);
}

TEST_F(EntryScreensTest, ListFilledByAnotherNodeWhileTypingIsReported) {
  StoreAndIndex({Entry(1, "One", "555-0001")});
  // There is room when the form opens and none at the lock, so the limit has to be checked again
  // there. The file's size afterwards shows that no record was written past the last permitted
  // one.
  AtLock([&] { fake.files.files[kDataFileName] = std::string(static_cast<std::size_t>(kMaxEntries) * kEntrySize, ' '); });
  Type(NewEntryKeys("555-1234"));
  flows.AddNewEntry();
  EXPECT_NE(Row(13).find("The BBS List Is Full!"), std::string::npos);
  EXPECT_EQ(fake.files.files[kDataFileName].size(), static_cast<std::size_t>(kMaxEntries) * kEntrySize);
}

// A disk fault in the middle of a save reaches the caller (the error trap) with the label of the
// step it happened in, and the data lock is given back, so the next writer is not shut out.
TEST_F(EntryScreensTest, FileFaultsLeaveTheLockFree) {
  struct Case {
    const char* what;
    std::string keys;
    // Add and edit write into the data file, so their fault is put on the write. A kill builds a
    // new file and renames it over the old one, so its fault comes at the rename, the step that
    // would make the deletion real.
    const char* failingOp;
    const char* label;
    std::function<void(EntryEditing&)> run;
  } cases[] = {
      {"add", NewEntryKeys("555-1234"), "write", "ShowForm", [](EntryEditing& f) { f.AddNewEntry(); }},
      {"edit", std::string("alpha\rY!") + kCtrlZ + "Y", "write", "ShowForm", [](EntryEditing& f) { f.EditFoundEntry(); }},
      {"kill", "alpha\rYY", "rename", "Get BBS", [](EntryEditing& f) { f.KillEntry(); }},
  };
  for (const Case& c : cases) {
    // Storing and indexing write to the files too, so the failing hook has to be gone by now; the
    // pass before takes it out again.
    StoreAndIndex({Entry(1, "Alpha", "1")});
    const std::string before = fake.files.files[kDataFileName];
    fake.files.beforeOp = [&](const std::string& op, const std::string&) {
      // Thrown before the operation is carried out, which is why the data file can be expected to
      // be unchanged byte for byte.
      if (op == c.failingOp) throw RunTimeError(err::kDiskFull, "disk full");
    };
    Type(c.keys);
    try {
      c.run(flows);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::kDiskFull) << c.what;
    }
    EXPECT_EQ(state.procedureLabel, c.label) << c.what;
    fake.files.beforeOp = nullptr;
    EXPECT_EQ(fake.files.files[kDataFileName], before) << c.what;
    // Taking the lock for an empty piece of work is the test that it is free: it throws if the
    // failed save still holds it.
    EXPECT_NO_THROW(data.WithDataLock([](const DataFileLock&) {})) << c.what << ": the lock was left held";
  }
}

// A save of each flow, on the list Alpha, Beta: the keys that make it and the row where it shows
// "Updating Index Files".
struct SaveFlow {
  const char* what;
  std::string keys;
  std::function<void(EntryEditing&)> run;
  // The kill shows the message on row 17, beneath its question on row 15; add and edit show it on
  // row 13.
  int updatingRow;
};
// The order add, edit, kill matters: AChangeByAnotherNodeIsFoundBeforeOrAtTheSave pairs these by
// position with its own lists and refusals.
std::vector<SaveFlow> SaveFlows() {
  return {
      {"add", NewEntryKeys("555-1234"), [](EntryEditing& f) { f.AddNewEntry(); }, 13},
      {"edit", std::string("alpha\rY!") + kCtrlZ + "Y", [](EntryEditing& f) { f.EditFoundEntry(); }, 13},
      {"kill", "alpha\rYY", [](EntryEditing& f) { f.KillEntry(); }, 17},
  };
}

// Every write to the caller runs the time check, which may end the call: none is made while this
// node holds the data lock.
TEST_F(EntryScreensTest, NothingIsDrawnWhileTheDataLockIsHeld) {
  for (const SaveFlow& c : SaveFlows()) {
    StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
    const std::string before = fake.files.files[kDataFileName];
    int drawnUnderLock = 0;
    // Asks for the data lock at the moment of drawing. A refusal means this node is holding it,
    // and is counted instead of thrown so that the flow runs on to its end.
    hooks.onTimeCheck = [&] {
      try {
        fake.files.LockExclusive(kDataLockFileName);
      } catch (const RunTimeError&) {
        ++drawnUnderLock;
      }
    };
    Type(c.keys);
    c.run(flows);
    hooks.onTimeCheck = nullptr;
    EXPECT_EQ(drawnUnderLock, 0) << c.what;
    // Without this, a flow that stopped early and took no lock would pass the count above.
    EXPECT_NE(fake.files.files[kDataFileName], before) << c.what << ": nothing was saved";
  }
}

// The time limit can end the call at the "Updating Index Files" write, which comes before the
// save takes the lock: the confirmed change is still made, and the indexes match the data file
// the other nodes go on reading.
TEST_F(EntryScreensTest, CallEndedAtTheIndexMessageLeavesTheIndexesMatchingTheData) {
  // A type of its own, so that the EXPECT_THROW below cannot be satisfied by a file error or by
  // running out of keys.
  struct CallEnded {};
  for (const SaveFlow& c : SaveFlows()) {
    StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
    // Add and edit both use row 13. With the add's message still there, the hook would end the
    // edit's call at its first write, before the caller had confirmed anything.
    terminal.TerminalClear();  // the last case's message
    const std::string before = fake.files.files[kDataFileName];
    hooks.onTimeCheck = [&] {
      if (Row(c.updatingRow).find("Updating Index Files") != std::string::npos) throw CallEnded{};
    };
    Type(c.keys);
    // The exception has to reach the caller of the flow, since the call really is over, yet the
    // checks after it require the save to have been carried out first.
    EXPECT_THROW(c.run(flows), CallEnded) << c.what;
    hooks.onTimeCheck = nullptr;
    EXPECT_NE(fake.files.files[kDataFileName], before) << c.what;
    EXPECT_EQ(IndexFileContents(AsBytes(fake.files.files[kDataFileName])), Indexes()) << c.what;
  }
}

// Another node's change is found whether it comes before the look that precedes the save (the
// first lock: "Updating Index Files" is then never shown) or between that look and the save (the
// save's own lock): nothing is written, and the caller is told why.
TEST_F(EntryScreensTest, AChangeByAnotherNodeIsFoundBeforeOrAtTheSave) {
  // What the other node leaves behind, in the order of SaveFlows(): for the add an entry with the
  // same phone, for the edit and the kill a list without Alpha, the entry they are working on.
  const std::vector<BbsEntry> theirs[] = {
      {Entry(1, "Alpha", "1"), Entry(2, "Beta", "2"), Entry(3, "Theirs", "555-1234")},  // the new phone
      {Entry(2, "Beta", "2")},                                                           // Alpha killed
      {Entry(2, "Beta", "2")},
  };
  const char* const refusals[] = {"Found Entry With Duplicate Phone Number!", "That Entry Was Just Deleted On Another Node!",
                                  "That Entry Was Just Deleted On Another Node!"};
  const std::vector<SaveFlow> saves = SaveFlows();
  for (int lock : {1, 2}) {
    for (std::size_t i = 0; i < saves.size(); ++i) {
      const SaveFlow& c = saves[i];
      SCOPED_TRACE(std::string(c.what) + " at lock " + std::to_string(lock));
      StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
      // Reading what was sent also empties it, so the search for the index message further down
      // sees this run alone.
      Sent();
      // Filled by the hook when the chosen lock comes. If it is still empty after the run, that
      // lock was not reached and the comparison would prove nothing. The data file is compared
      // with this copy and not with the starting list, because the other node's change must
      // survive.
      std::string changed;
      AtLock([&] {
        Store(theirs[i]);
        changed = fake.files.files[kDataFileName];
      }, lock);
      Type(c.keys);
      c.run(flows);
      fake.files.beforeOp = nullptr;
      ASSERT_FALSE(changed.empty()) << "no lock " << lock;
      EXPECT_EQ(fake.files.files[kDataFileName], changed);
      EXPECT_NE(Row(13).find(refusals[i]), std::string::npos);
      // At lock 2 the look before the save found nothing wrong, so the message may already have
      // been shown; its absence can be required just for lock 1.
      if (lock == 1) {
        EXPECT_EQ(Sent().find("Updating Index Files"), std::string::npos);
      }
    }
  }
}

// ---- Lookup -------------------------------------------------------------------------------

class LookupTest : public EntryScreensTest {
 protected:
  void SetUp() override {
    // "owl" is in three of the names, at the start, in the middle and inside a word, but not in
    // The Pit. The owners differ for the permission tests: the caller, someone else, and the
    // caller's name in small letters.
    StoreAndIndex({Entry(1, "Night Owl BBS", "1", "", "Jane Caller"), Entry(2, "The Pit", "2", "", "Someone Else"),
                   Entry(3, "Owl's Nest", "3", "", "jane caller"), Entry(4, "Fowl Play", "4", "", "Jane Caller")});
  }
  // The names offered, in order, from what the caller was sent.
  std::vector<std::string> Offers(const std::string& sent) {
    std::vector<std::string> names;
    // The 12 skipped below is the length of "Do you mean ". A colour change runs from an escape
    // character to the next m, so the search for that m begins at the escape and an m in a name
    // cannot mislead it.
    for (std::size_t at = sent.find("Do you mean "); at != std::string::npos; at = sent.find("Do you mean ", at + 1)) {
      // The name sits between the two colour changes that follow.
      std::size_t start = sent.find('m', sent.find('\x1b', at + 12)) + 1;
      while (sent.compare(start, 1, "\x1b") == 0) start = sent.find('m', start) + 1;
      names.push_back(sent.substr(start, sent.find('\x1b', start) - start));
    }
    return names;
  }
};

TEST_F(LookupTest, OffersEveryMatchInFileOrderIgnoringCase) {
  Type("owl\rNNN\r");  // N to all three, then an empty prompt
  // Zero stands for no entry chosen. A refused entry gives zero as well, so lookupDenied() is what
  // tells the two apart.
  EXPECT_EQ(flows.FindEntryByName(), 0);
  EXPECT_EQ(Offers(Sent()), (std::vector<std::string>{"Night Owl BBS", "Owl's Nest", "Fowl Play"}));
  EXPECT_FALSE(flows.lookupDenied());
}

TEST_F(LookupTest, NoMatchAfterEveryNoThenPromptsAgain) {
  // The keys end after the third N on purpose: the exception shows that the lookup went back to
  // ask for another key instead of returning.
  Type("owl\rNNN");
  EXPECT_THROW(flows.FindEntryByName(), InputExhausted);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("No Match Found!"), std::string::npos);
  EXPECT_EQ(clearer.clears, 2);  // the prompt came back
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(2));
}

TEST_F(LookupTest, AbortPromptsAgainAtOnce) {
  // A at the first offer drops the rest of that search, so Owl's Nest is not offered, and "fowl"
  // answers the new prompt. There is no message and no pause, unlike after a row of Ns.
  Type("owl\rAfowl\rY");
  EXPECT_EQ(flows.FindEntryByName(), 4);
  const std::string sent = Sent();
  EXPECT_EQ(Offers(sent), (std::vector<std::string>{"Night Owl BBS", "Fowl Play"}));
  EXPECT_EQ(sent.find("No Match Found!"), std::string::npos);
  EXPECT_EQ(clearer.clears, 2);
}

TEST_F(LookupTest, TrailingBlankMatchesAtTheEndOfAStoredName) {
  // Stored names are padded with blanks, so "bbs " finds the end of "Night Owl BBS" plus its first
  // padding blank. The search text must therefore keep its trailing blank.
  Type("bbs \rY");
  EXPECT_EQ(flows.FindEntryByName(), 1);
  EXPECT_EQ(VisibleText(flows.working().bbsName), "Night Owl BBS");
}

TEST_F(LookupTest, EmptySearchReturnsAtOnce) {
  // Blanks alone count as an empty search. Taken literally, three blanks would match the padding
  // of the stored names and offer them one after another.
  Type("   \r");
  EXPECT_EQ(flows.FindEntryByName(), 0);
  EXPECT_FALSE(flows.lookupDenied());
  EXPECT_EQ(Sent().find("Do you mean"), std::string::npos);
}

// A UTF-8 caller's accented capitals or small letters find the name either way; the plain u of
// another name is another letter.
TEST_F(LookupTest, AccentedLettersMatchInEitherCaseForAUtf8Caller) {
  // Names are stored in the PC character set, where 81 is a small u with two dots and 8F a capital
  // A with a ring. The second literal is split because the b and e of "berg" would otherwise be
  // read as further hex digits.
  StoreAndIndex({Entry(1, "J\x81rg M\x81ller-\x8f" "berg", "1"), Entry(2, "Muller's Place", "2")});
  terminal.SetCharset(CallerCharset::kUtf8);
  struct Case {
    const char* typed;
    const char* offered;  // as the UTF-8 terminal was sent it
  };
  for (const Case& c : {Case{"M\xc3\x9cLLER", "J\u00fcrg M\u00fcller-\u00c5berg"},
                        Case{"m\xc3\xbcller", "J\u00fcrg M\u00fcller-\u00c5berg"},
                        Case{"\xc3\xa5" "BERG", "J\u00fcrg M\u00fcller-\u00c5berg"},
                        Case{"muller", "Muller's Place"}}) {
    SCOPED_TRACE(c.typed);
    Type(std::string(c.typed) + "\rY");
    EXPECT_EQ(flows.FindEntryByName(), std::string_view(c.offered).starts_with("J") ? 1 : 2);
    // Exactly one offer, so the test also fails if "muller" brings up the accented name or the
    // accented search brings up the plain one.
    EXPECT_EQ(Offers(Sent()), std::vector<std::string>{c.offered});
  }
}

struct PermissionCase {
  const char* name;
  const char* search;
  // Text, as the caller's record holds it; the number is taken from its start, so "250 (sysop)" is
  // 250 and "sysop" or an empty text is 0.
  const char* level;
  std::int32_t sysopSecLevel;
  bool allowed;
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class PermissionTest : public LookupTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(PermissionTest, OwnerOrSysopLevel) {
  const PermissionCase& c = GetParam();
  state.caller.securityLevel = c.level;
  settings.sysopSecLevel = c.sysopSecLevel;
  // A refused lookup gets one more Enter after the refusal; an allowed one ends with the Y.
  Type(std::string(c.search) + "\rY" + (c.allowed ? "" : "\r"));
  const std::int16_t r = flows.FindEntryByName();
  EXPECT_EQ(r != 0, c.allowed);
  EXPECT_EQ(flows.lookupDenied(), !c.allowed);
  EXPECT_EQ(Row(9).find("Sorry, you did not enter this BBS.") != std::string::npos, !c.allowed);
}

// The owner may change the entry at any level, but the name must match in letter case too: "jane
// caller" is not Jane Caller, so level 10 is refused. Anyone else needs at least the sysop level,
// with 100 against 100 enough and 99 not. With the sysop level at 0, even an empty level passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionTest,
    ::testing::Values(PermissionCase{"OwnerAtAnyLevel", "night", "0", 100, true},
                      PermissionCase{"OtherBelowSysopLevel", "pit", "99", 100, false},
                      PermissionCase{"OtherAtSysopLevel", "pit", "100", 100, true},
                      PermissionCase{"OtherAboveSysopLevel", "pit", "250 (sysop)", 100, true},
                      PermissionCase{"OwnerDifferingInCaseBelowLevel", "nest", "10", 100, false},
                      PermissionCase{"OwnerDifferingInCaseAtLevel", "nest", "100", 100, true},
                      PermissionCase{"LevelWithoutNumberIsZero", "pit", "sysop", 1, false},
                      PermissionCase{"SysopLevelZeroAllowsEveryone", "pit", "", 0, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EntryOwnerTest, LongCallerNameOwnsWhatItStored) {
  CallState state;
  state.caller.userName = "Bartholomew Fitzgerald-Smythe";  // 29 characters, stored as 25
  state.caller.securityLevel = "0";
  ProgramSettings settings;
  settings.sysopSecLevel = 100;
  BbsEntry e;
  ClearEntry(e, state.caller.userName);
  EXPECT_TRUE(MayChangeEntry(state, settings, AsStored(e).enteredBy));
  // The stored owner is "Bartholomew Fitzgerald-Sm". The caller's name is cut to the same 25
  // characters before comparing, and the shorter name here is refused although the caller's name
  // begins with it.
  EXPECT_FALSE(MayChangeEntry(state, settings, "Bartholomew Fitzgerald"));
}

// ---- Edit -----------------------------------------------------------------------------------

TEST_F(EntryScreensTest, EditRewritesTheFoundRecordAndRebuilds) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2", "", "Someone Else"), Entry(3, "Gamma", "3")});
  settings.sysopSecLevel = 5;  // the caller's level 10 may change Beta
  // The field opens with the cursor behind its text, so four backspaces remove the four letters of
  // Beta before the new name is typed.
  Type(std::string("beta\rY") + "\b\b\b\bZeta" + kCtrlZ + "Y");
  flows.EditFoundEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(VisibleText(stored[1].bbsName), "Zeta");
  EXPECT_EQ(stored[1].entryId, 2);
  EXPECT_EQ(VisibleText(stored[1].enteredBy), "Jane Caller");  // the editor is the new owner
  // The whole neighbouring record is compared, its own date and owner included, so a rewrite that
  // touched or restamped more than the edited record would show.
  EXPECT_EQ(stored[0], AsStored(Entry(1, "Alpha", "1")));
  EXPECT_EQ(IndexFileContents(AsBytes(fake.files.files[kDataFileName])), Indexes());
}

TEST_F(EntryScreensTest, EditWithUnchangedPhonesIsNoDuplicateOfItself) {
  StoreAndIndex({Entry(1, "Alpha", "555-0001", "555-0002")});
  // The edited entry is itself in the list with these two phones, so the duplicate check has to
  // leave it out or no edit could be saved without new numbers.
  Type(std::string("alpha\rY") + "!" + kCtrlZ + "Y");
  flows.EditFoundEntry();
  EXPECT_EQ(VisibleText(StoredEntries()[0].bbsName), "Alpha!");
}

TEST_F(EntryScreensTest, EditLandsOnTheEntryAfterAnotherNodeKilledAnEarlierOne) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2"), Entry(3, "Gamma", "3")});
  // Gamma moves from record 3 to record 2 while the form is open. The save has to find it again
  // under the lock; writing to the remembered place would leave the old Gamma and add a second one
  // behind it.
  AtLock([&] { Store({Entry(2, "Beta", "2"), Entry(3, "Gamma", "3")}); });
  Type(std::string("gamma\rY") + "!" + kCtrlZ + "Y");
  flows.EditFoundEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], AsStored(Entry(2, "Beta", "2")));
  EXPECT_EQ(VisibleText(stored[1].bbsName), "Gamma!");
  EXPECT_EQ(IndexFileContents(AsBytes(fake.files.files[kDataFileName])), Indexes());
}

TEST_F(EntryScreensTest, EditOfAnEntryAnotherNodeKilledWritesNothing) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
  // Beta is gone by the time of the save. Writing it anyway would bring back an entry that someone
  // else had deleted.
  AtLock([&] { Store({Entry(1, "Alpha", "1")}); });
  Type(std::string("beta\rY") + "!" + kCtrlZ + "Y");
  flows.EditFoundEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], AsStored(Entry(1, "Alpha", "1")));
  EXPECT_NE(Row(13).find("That Entry Was Just Deleted On Another Node!"), std::string::npos);
  EXPECT_GE(fake.clock.Ticks(), TicksForSeconds(3));
}

TEST_F(EntryScreensTest, RefusedEditOpensNoForm) {
  StoreAndIndex({Entry(1, "Alpha", "1", "", "Someone Else")});
  Type("alpha\rY\r");
  flows.EditFoundEntry();
  EXPECT_EQ(Sent().find("System Information"), std::string::npos);
  EXPECT_EQ(fake.files.counts["lock"], 1);  // the set-up's rebuild only
}

// ---- Kill -----------------------------------------------------------------------------------

TEST_F(EntryScreensTest, KillSecondOfThree) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2"), Entry(3, "Gamma", "3")});
  // The first Y accepts the entry offered by the lookup, the second answers the question whether
  // to delete it.
  Type("beta\rYY");
  flows.KillEntry();
  EXPECT_NE(Row(15).find("Are You SURE You Want To Delete This?"), std::string::npos);
  EXPECT_NE(Row(17).find("Updating Index Files"), std::string::npos);
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], AsStored(Entry(1, "Alpha", "1")));
  EXPECT_EQ(stored[1], AsStored(Entry(3, "Gamma", "3")));
  // Two records are left at two bytes each, so the deleted one has gone from all four indexes.
  for (const std::string& index : Indexes()) EXPECT_EQ(index.size(), 4u);
  // The kill writes the remaining records to this second file and then renames it to the data
  // file, so a finished kill leaves none behind.
  EXPECT_EQ(fake.files.files.count(kNewDataFileName), 0u);
}

TEST_F(EntryScreensTest, KillOnlyEntryLeavesEmptyFiles) {
  StoreAndIndex({Entry(1, "Alpha", "1")});
  Type("alpha\rYY");
  flows.KillEntry();
  // Deleting the last entry leaves a data file of no length, and the indexes become empty with it.
  EXPECT_EQ(fake.files.files[kDataFileName].size(), 0u);
  for (const std::string& index : Indexes()) EXPECT_EQ(index.size(), 0u);
}

TEST_F(EntryScreensTest, KillReplacesALeftOverNewFile) {
  StoreAndIndex({Entry(1, "A", "1"), Entry(2, "B", "2"), Entry(3, "C", "3"), Entry(4, "D", "4"), Entry(5, "E", "5")});
  // Ten records of rubbish, longer than the four that the kill will write. If they were written
  // over it without emptying it first, the tail would remain and the list would come out with more
  // than four entries.
  fake.files.files[kNewDataFileName] = std::string(10 * kEntrySize, 'x');
  Type("c\rYY");
  flows.KillEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  EXPECT_EQ(stored.size(), 4u);
}

TEST_F(EntryScreensTest, KillAnsweredNoChangesNothing) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
  const std::string before = fake.files.files[kDataFileName];
  const auto indexes = Indexes();
  Type("beta\rYN");
  flows.KillEntry();
  EXPECT_EQ(fake.files.files[kDataFileName], before);
  EXPECT_EQ(Indexes(), indexes);
}

TEST_F(EntryScreensTest, RefusedKillNeverAsksToConfirm) {
  StoreAndIndex({Entry(1, "Alpha", "1", "", "Someone Else")});
  const std::string before = fake.files.files[kDataFileName];
  // The Y accepts the offered entry and the Enter follows the refusal. No key is left for the
  // delete question, so a flow that asked it would run out of input.
  Type("alpha\rY\r");
  flows.KillEntry();
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Sorry, you did not enter this BBS."), std::string::npos);
  EXPECT_EQ(sent.find("Are You SURE"), std::string::npos);
  EXPECT_EQ(fake.files.files[kDataFileName], before);
}

TEST_F(EntryScreensTest, KillAfterAnotherNodeMovedTheEntryDeletesTheRightOne) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2"), Entry(3, "Gamma", "3")});
  // Gamma was found as record 3 and is record 2 when the lock is taken. Deleting by the old number
  // would miss it, so the place has to be looked up again under the lock.
  AtLock([&] { Store({Entry(1, "Alpha", "1"), Entry(3, "Gamma", "3")}); });
  Type("gamma\rYY");
  flows.KillEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], AsStored(Entry(1, "Alpha", "1")));
}

// Lists from before ids were taken under the lock may hold two entries with one id (two nodes
// adding at once); the kill removes the one the caller confirmed, not the first of them.
TEST_F(EntryScreensTest, KillOfAnEntrySharingItsIdRemovesTheConfirmedOne) {
  // Alpha and Beta share id 5, so a search by id alone would stop at Alpha. The two differ in name
  // and phone, and Alpha has to come through with all its fields unchanged.
  StoreAndIndex({Entry(5, "Alpha", "1"), Entry(5, "Beta", "2"), Entry(6, "Gamma", "3")});
  Type("beta\rYY");
  flows.KillEntry();
  const std::vector<BbsEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], AsStored(Entry(5, "Alpha", "1")));
  EXPECT_EQ(stored[1], AsStored(Entry(6, "Gamma", "3")));
}

TEST_F(EntryScreensTest, KillOfAnEntryAnotherNodeKilledWritesNothing) {
  StoreAndIndex({Entry(1, "Alpha", "1"), Entry(2, "Beta", "2")});
  // The caller confirms a deletion that has already happened. Alpha, the one record left, must
  // stay, and the caller gets the same message as for an edit.
  AtLock([&] { Store({Entry(1, "Alpha", "1")}); });
  Type("beta\rYY");
  flows.KillEntry();
  EXPECT_EQ(StoredEntries().size(), 1u);
  EXPECT_NE(Row(13).find("That Entry Was Just Deleted On Another Node!"), std::string::npos);
}

}  // namespace
}  // namespace brelk::screen_test
