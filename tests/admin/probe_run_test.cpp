// brelk-admin probe on a BBS list, against listeners of this test on 127.0.0.1 and names from a
// resolver the test sets: which entries are checked, where their results land (the extension's
// check fields and nothing else), another node's kill or edit between the checks and the
// write-back, the index files and their marker, and a probe killed at each step of its write-back.
#include "admin/probe_run.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "../database/database_fixture.h"
#include "../database/killed_child.h"
#include "../database/temp_directory.h"
#include "support/error_of.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"
#include "loopback_peers.h"

namespace brelk::admin {
namespace {

using namespace std::chrono_literals;
using loopback::BoundSocket;
using loopback::FakeResolver;
using loopback::Peer;
using loopback::PortOf;
using loopback::Silent;
using loopback::Speaks;
using testing::MakeEntry;
using testing::MemoryDatabase;

constexpr std::int32_t kToday = 45100;
constexpr std::int32_t kEarlier = 45000;

InternetAddress At(std::string host, std::uint16_t telnet, std::uint16_t ssh = 0) {
  InternetAddress a;
  a.host = std::move(host);
  a.telnetPort = telnet;
  a.sshPort = ssh;
  return a;
}

BbsEntry Board(std::int16_t id, std::string name, std::optional<InternetAddress> address,
               std::string phone = "555-0100") {
  BbsEntry e = testing::Stored(MakeEntry(std::move(name), std::move(phone), 35000, 2400, id));
  if (address && !SetInternetAddress(e, *address)) throw std::logic_error("an address the test could not store");
  return e;
}

// The bytes of the reserved area a check may change: the two days, the outcome, the check value.
bool CheckField(std::size_t offset) {
  return (offset >= entry::kLastAnsweredOffset && offset <= entry::kLastOutcomeOffset) ||
         offset >= entry::kAddressCheckOffset;
}

// The differences between two records outside the check fields, as "offset: old -> new".
std::string ChangedOutsideTheCheckFields(const BbsEntry& before, const BbsEntry& after) {
  const EntryBytes a = EncodeEntry(before), b = EncodeEntry(after);
  std::string out;
  for (std::size_t i = 0; i < kEntrySize; ++i)
    if (a[i] != b[i] && !CheckField(i)) out += std::to_string(i) + " ";
  return out;
}

std::map<std::int16_t, BbsEntry> ById(BbsDataFile& data) {
  std::map<std::int16_t, BbsEntry> out;
  for (std::int32_t r = 1; r <= data.CountEntries(); ++r) {
    const BbsEntry e = data.ReadEntryKeepingLabel(r);
    out[e.entryId] = e;
  }
  return out;
}

ProbeRunOptions Options(FakeResolver& resolver) {
  ProbeRunOptions o;
  o.timeout = 2s;
  o.jobs = 16;
  o.resolver = &resolver;
  return o;
}

TEST(ProbeRunTest, ResultsLandInTheCheckFieldsOfTheirEntriesAndNowhereElse) {
  Peer answers(Speaks({"\x1b[2JWelcome to Owl\r\n"}));
  Peer silent(Silent);
  const int closed = BoundSocket("127.0.0.1", 0);
  const std::uint16_t refusing = PortOf(closed);
  FakeResolver resolver;
  resolver.names = {{"owl.example.org", {"127.0.0.1"}}};
  resolver.neverAnswers = {"hangs.example.org"};

  struct Case {
    BbsEntry entry;
    CheckOutcome outcome;       // kNone: nothing may change in the record
    std::int32_t lastAnswered;  // what the record holds afterwards
  };
  InternetAddress checkedBefore = At("owl.example.org", answers.port(), refusing);
  checkedBefore.lastAnswered = checkedBefore.lastChecked = kEarlier;
  checkedBefore.lastOutcome = CheckOutcome::kRefused;
  InternetAddress answeredBefore = At("127.0.0.1", silent.port());
  answeredBefore.lastAnswered = answeredBefore.lastChecked = kEarlier;
  answeredBefore.lastOutcome = CheckOutcome::kAnswered;
  BbsEntry garbage = Board(6, "Garbage", std::nullopt);
  garbage.reserved.fill(0x5A);  // reserved bytes another program wrote: no address, not touched
  const std::vector<Case> cases{
      {Board(1, "Owl", checkedBefore), CheckOutcome::kAnswered, kToday},  // telnet answers, SSH is refused
      {Board(2, "Hush", answeredBefore), CheckOutcome::kSilent, kEarlier},
      {Board(3, "Shut", At("127.0.0.1", refusing)), CheckOutcome::kRefused, 0},
      {Board(4, "Gone", At("gone.example.org", 23)), CheckOutcome::kNoSuchHost, 0},
      {Board(5, "Hangs", At("hangs.example.org", 23)), CheckOutcome::kLookupFailed, 0},
      {garbage, CheckOutcome::kNone, 0},
      // Checked at the host its phone field names, and kept nowhere.
      {Board(7, "Typed", std::nullopt, "127.0.0.1:" + std::to_string(answers.port())), CheckOutcome::kNone, 0},
  };
  MemoryDatabase db;
  std::vector<BbsEntry> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  db.Store(entries);
  RebuildIndexes(db.data);
  const auto indexBefore = db.files.files;

  ProbeRunReport report = CheckList(db.data, Options(resolver));
  db.files.counts.clear();
  StoreResults(db.data, report, kToday);

  const std::map<std::int16_t, BbsEntry> after = ById(db.data);
  ASSERT_EQ(after.size(), cases.size());
  for (const Case& c : cases) {
    const BbsEntry& now = after.at(c.entry.entryId);
    const std::string name = CleanField(c.entry.bbsName);
    if (c.outcome == CheckOutcome::kNone) {
      EXPECT_EQ(EncodeEntry(now), EncodeEntry(c.entry)) << name;
      continue;
    }
    EXPECT_EQ(ChangedOutsideTheCheckFields(c.entry, now), "") << name;
    InternetAddress expected = *ReadInternetAddress(c.entry);
    expected.lastChecked = kToday;
    expected.lastAnswered = c.lastAnswered;
    expected.lastOutcome = c.outcome;
    EXPECT_EQ(ReadInternetAddress(now), expected) << name;
  }
  // No index key changed and no record moved: the index files are as they were, and so is the
  // marker, with no rebuild run.
  for (const IndexFileKind& kind : kIndexFiles) EXPECT_EQ(db.files.files[kind.fileName], indexBefore.at(kind.fileName));
  EXPECT_FALSE(IndexesMarkedStale(db.files));
  EXPECT_EQ(db.files.counts["replace"], 0);

  const std::string owl = "owl.example.org:";
  const std::string loop = "127.0.0.1:";
  EXPECT_EQ(ProbeReportLines(report, 2345ms),
            (std::vector<std::string>{
                "entry 1 \"Owl\" " + owl + std::to_string(answers.port()) + " telnet: answered: Welcome to Owl",
                "entry 1 \"Owl\" " + owl + std::to_string(refusing) + " ssh: refused",
                "entry 2 \"Hush\" " + loop + std::to_string(silent.port()) + " telnet: silent",
                "entry 3 \"Shut\" " + loop + std::to_string(refusing) + " telnet: refused",
                "entry 4 \"Gone\" gone.example.org:23 telnet: no such host",
                "entry 5 \"Hangs\" hangs.example.org:23 telnet: lookup failed",
                "entry 7 \"Typed\" " + loop + std::to_string(answers.port()) + " telnet: answered: Welcome to Owl",
                "entry 7 \"Typed\": results not stored: the address is typed in a phone field, and the entry has "
                "none of its own",
                "probed 7 services of 6 entries in 2.3 s: 2 answered, 1 silent, 2 refused, 0 timed out, "
                "0 unreachable, 1 no such host, 1 lookup failed; results stored in 5 entries, not stored in 1",
            }));
  close(closed);
}

TEST(ProbeRunTest, IdsLimitTheChecksToTheirEntries) {
  Peer answers(Speaks({"hello\r\n"}));
  FakeResolver resolver;
  MemoryDatabase db;
  const InternetAddress here = At("127.0.0.1", answers.port());
  db.Store({Board(1, "One", here), Board(2, "Two", here), Board(3, "Three", here), Board(4, "Bare", std::nullopt)});
  const std::string before = db.files.files[kDataFileName];

  ProbeRunOptions options = Options(resolver);
  options.ids = {9, 4, 2};  // no entry has 9; entry 4 has no address
  ProbeRunReport refused = CheckList(db.data, options);
  EXPECT_EQ(refused.unknownIds, std::vector<std::int16_t>{9});
  EXPECT_EQ(refused.idsWithoutAddress, std::vector<std::int16_t>{4});
  EXPECT_TRUE(refused.entries.empty());

  options.ids = {3, 1};
  ProbeRunReport report = CheckList(db.data, options);
  StoreResults(db.data, report, kToday);
  EXPECT_EQ(answers.Stop().size(), 2u);  // one connection per entry named, none for the refused run
  const std::map<std::int16_t, BbsEntry> after = ById(db.data);
  EXPECT_EQ(ReadInternetAddress(after.at(1))->lastOutcome, CheckOutcome::kAnswered);
  EXPECT_EQ(ReadInternetAddress(after.at(3))->lastOutcome, CheckOutcome::kAnswered);
  EXPECT_EQ(db.files.files[kDataFileName].substr(kEntrySize, kEntrySize), before.substr(kEntrySize, kEntrySize));
}

// Another node works on the list between the checks and the write-back (the probe's second
// taking of the lock): a kill, an edit of one entry's address and an edit of another's name.
TEST(ProbeRunTest, AKillOrAnEditOnAnotherNodeDuringTheChecksIsNeverUndone) {
  Peer answers(Speaks({"hello\r\n"}));
  FakeResolver resolver;
  MemoryDatabase db;
  const InternetAddress here = At("127.0.0.1", answers.port());
  db.Store({Board(1, "Owl", here), Board(2, "Doomed", here), Board(3, "Moved", here), Board(4, "Nest", here)});

  CallState otherState;
  testing::CountingGate otherGate;
  BbsDataFile otherNode(db.files, otherState, otherGate);
  InternetAddress moved = At("moved.example.org", 2323);
  bool busy = false;
  int locks = 0;
  db.files.beforeOp = [&](const std::string& op, const std::string&) {
    if (busy || op != "lock" || ++locks != 2) return;
    busy = true;
    otherNode.WithDataLock([&](const DataFileLock& lock) {
      ASSERT_TRUE(otherNode.DeleteEntryById(lock, 2));
      BbsEntry edited = otherNode.ReadEntryKeepingLabel(2);  // entry 3, one record up now
      ASSERT_TRUE(SetInternetAddress(edited, moved));
      ASSERT_TRUE(otherNode.RewriteEntryIfSame(lock, 2, 3, edited));
      BbsEntry renamed = otherNode.ReadEntryKeepingLabel(3);  // entry 4
      renamed.bbsName = "Nest Renamed";
      ASSERT_TRUE(otherNode.RewriteEntryIfSame(lock, 3, 4, testing::Stored(renamed)));
      RebuildIndexes(otherNode, lock);
    });
    busy = false;
  };

  ProbeRunReport report = CheckList(db.data, Options(resolver));
  StoreResults(db.data, report, kToday);
  ASSERT_EQ(locks, 2);

  const std::map<std::int16_t, BbsEntry> after = ById(db.data);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.count(2), 0u);
  EXPECT_EQ(ReadInternetAddress(after.at(1))->lastOutcome, CheckOutcome::kAnswered);
  EXPECT_EQ(ReadInternetAddress(after.at(3)), moved);  // the edited address, with no result
  EXPECT_EQ(CleanField(after.at(4).bbsName), "Nest Renamed");
  EXPECT_EQ(ReadInternetAddress(after.at(4))->lastChecked, kToday);
  std::vector<ResultFate> fates;
  for (const EntryCheck& e : report.entries) fates.push_back(e.fate);
  EXPECT_EQ(fates, (std::vector<ResultFate>{ResultFate::kStored, ResultFate::kDeleted, ResultFate::kAddressChanged,
                                            ResultFate::kStored}));
  EXPECT_EQ(db.files.files[kNamesIndexFileName], IndexFileContents(testing::AsBytes(db.files.files[kDataFileName]))[0]);
}

// Batches that hold the lock for no time at all: one entry each, the lock let go between them,
// and what another node does in a gap seen by the next batch.
TEST(ProbeRunTest, TheWriteBackLetsGoOfTheLockBetweenBatches) {
  Peer answers(Speaks({"hello\r\n"}));
  FakeResolver resolver;
  MemoryDatabase db;
  const InternetAddress here = At("127.0.0.1", answers.port());
  db.Store({Board(1, "One", here), Board(2, "Two", here), Board(3, "Three", here)});
  RebuildIndexes(db.data);

  CallState otherState;
  testing::CountingGate otherGate;
  BbsDataFile otherNode(db.files, otherState, otherGate);
  bool busy = false, markerLeftBetween = false;
  int locks = 0;
  db.files.beforeOp = [&](const std::string& op, const std::string&) {
    if (busy || op != "lock") return;
    if (++locks != 4) return;  // the read, the first two batches, then the third
    busy = true;
    markerLeftBetween = IndexesMarkedStale(db.files);
    otherNode.WithDataLock([&](const DataFileLock& lock) {
      ASSERT_TRUE(otherNode.DeleteEntryById(lock, 3));
      RebuildIndexes(otherNode, lock);
    });
    busy = false;
  };
  ProbeRunReport report = CheckList(db.data, Options(resolver));
  StoreResults(db.data, report, kToday, {.hold = 0ms, .gap = 0ms});
  EXPECT_EQ(locks, 4);
  EXPECT_FALSE(markerLeftBetween);
  std::vector<ResultFate> fates;
  for (const EntryCheck& e : report.entries) fates.push_back(e.fate);
  EXPECT_EQ(fates, (std::vector<ResultFate>{ResultFate::kStored, ResultFate::kStored, ResultFate::kDeleted}));
  EXPECT_EQ(db.data.CountEntries(), 2);
}

// Two entries with one id, as lists written before ids were taken under a lock can hold: each
// record gets the result of its own address.
TEST(ProbeRunTest, EntriesSharingAnIdEachGetTheirOwnResult) {
  Peer answers(Speaks({"hello\r\n"}));
  const int closed = BoundSocket("127.0.0.1", 0);
  FakeResolver resolver;
  MemoryDatabase db;
  db.Store({Board(5, "Open", At("127.0.0.1", answers.port())), Board(5, "Shut", At("127.0.0.1", PortOf(closed)))});
  ProbeRunReport report = CheckList(db.data, Options(resolver));
  StoreResults(db.data, report, kToday);
  EXPECT_EQ(ReadInternetAddress(db.data.ReadEntryKeepingLabel(1))->lastOutcome, CheckOutcome::kAnswered);
  EXPECT_EQ(ReadInternetAddress(db.data.ReadEntryKeepingLabel(2))->lastOutcome, CheckOutcome::kRefused);
  close(closed);
}

// A marker left by a writer that never got to its rebuild is a rebuild still owed: it is run,
// and only then is the marker gone.
TEST(ProbeRunTest, AMarkerThatWasThereBeforeGetsItsRebuild) {
  const int closed = BoundSocket("127.0.0.1", 0);
  FakeResolver resolver;
  MemoryDatabase db;
  db.Store({Board(1, "Zed", At("127.0.0.1", PortOf(closed))), Board(2, "Abe", std::nullopt)});
  db.files.files[kReindexMarkerFileName] = "";
  db.files.files[kNamesIndexFileName] = std::string("\x01\x00\x02\x00", 4);  // stale: Zed before Abe
  ProbeRunReport report = CheckList(db.data, Options(resolver));
  StoreResults(db.data, report, kToday);
  EXPECT_FALSE(IndexesMarkedStale(db.files));
  EXPECT_EQ(testing::IndexNumbers(db.files.files[kNamesIndexFileName]), (std::vector<int>{2, 1}));
  close(closed);
}

// The lock never comes free for the write-back: nothing is written, and the report says so.
TEST(ProbeRunTest, ALockThatStaysHeldLeavesTheListAsItWas) {
  const int closed = BoundSocket("127.0.0.1", 0);
  FakeResolver resolver;
  MemoryDatabase db;
  db.Store({Board(1, "Shut", At("127.0.0.1", PortOf(closed)))});
  const std::string before = db.files.files[kDataFileName];
  ProbeRunReport report = CheckList(db.data, Options(resolver));
  db.files.heldElsewhere.insert(kDataLockFileName);
  db.gate.allowed = 2;
  EXPECT_EQ(test_support::ErrorOf([&] { StoreResults(db.data, report, kToday); }), err::kPermissionDenied);
  EXPECT_EQ(db.files.files[kDataFileName], before);
  EXPECT_EQ(ProbeReportLines(report, 0ms)[1], "entry 1 \"Shut\": results not stored: the list could not be written");
  close(closed);
}

// A probe stopped by SIGKILL before, or just after the start of, each file-changing step of a
// run on real files: BRELK.DAT is always whole, each record either as before or with its new
// result, and while some but not all results are in, REINDEX.FLG is there for the next start-up.
TEST(ProbeRunTest, AProbeKilledAtAnyStepLeavesEveryRecordOldOrNew) {
  Peer answers(Speaks({"hello\r\n"}));
  const int closed = BoundSocket("127.0.0.1", 0);
  FakeResolver resolver;
  resolver.names = {{"owl.example.org", {"127.0.0.1"}}};
  std::vector<BbsEntry> entries;
  for (std::int16_t id = 1; id <= 6; ++id) {
    const std::uint16_t port = id % 3 == 0 ? PortOf(closed) : answers.port();
    entries.push_back(Board(id, "Board " + std::to_string(id), At(id % 2 ? "127.0.0.1" : "owl.example.org", port)));
  }
  entries.push_back(Board(7, "Gone", At("gone.example.org", 23)));
  const std::string before = testing::EncodeAll(entries);
  const auto probe = [&](FileSystem& files) {
    CallState state;
    testing::NeverRetry gate;
    BbsDataFile data(files, state, gate);
    ProbeRunReport report = CheckList(data, Options(resolver));
    StoreResults(data, report, kToday, {.hold = 1h, .gap = 0ms});  // one batch, whatever the disk's speed
  };

  testing::TempDirectory dir;
  const auto reset = [&] {
    dir.Clear();
    dir.Write(kDataFileName, before);
    LinuxFileSystem files(dir.path());
    CallState state;
    testing::NeverRetry gate;
    BbsDataFile data(files, state, gate);
    RebuildIndexes(data);
  };
  reset();
  {
    LinuxFileSystem files(dir.path());
    probe(files);
  }
  const std::string after = dir.Read(kDataFileName);
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NE(after, before);

  int stops = 0, partial = 0;
  for (testing::KillMode mode : {testing::KillMode::kBeforeStep, testing::KillMode::kDuringStep}) {
    for (int stopAt = 0;; ++stopAt) {
      reset();
      const testing::KilledChild child =
          testing::RunChildAndKillAt(dir.path(), stopAt, mode, [&](LinuxFileSystem& files) { probe(files); });
      const std::string where = "stop at step " + std::to_string(stopAt) +
                                (mode == testing::KillMode::kDuringStep ? " (during)" : "");
      const std::string data = dir.Read(kDataFileName);
      ASSERT_EQ(data.size(), before.size()) << where;
      int renewed = 0;
      for (std::size_t r = 0; r < entries.size(); ++r) {
        const std::string now = data.substr(r * kEntrySize, kEntrySize);
        ASSERT_TRUE(now == before.substr(r * kEntrySize, kEntrySize) || now == after.substr(r * kEntrySize, kEntrySize))
            << where << ", record " << r + 1;
        renewed += now != before.substr(r * kEntrySize, kEntrySize);
      }
      const bool some = renewed > 0 && data != after;
      partial += some;
      if (some) {
        EXPECT_TRUE(dir.Has(kReindexMarkerFileName)) << where;
      }
      if (child.finished) {
        EXPECT_EQ(data, after) << where;
        EXPECT_FALSE(dir.Has(kReindexMarkerFileName)) << where;
        break;
      }
      ++stops;
    }
  }
  // Stops fell between the records' writes, not only before the first or after the last.
  EXPECT_GT(partial, 0);
  RecordProperty("stop_points", stops);
  close(closed);
}

}  // namespace
}  // namespace brelk::admin
