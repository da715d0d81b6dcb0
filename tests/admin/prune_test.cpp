// brelk-admin prune on a list in memory: which entries are due (a table of results and dates),
// the dry run that writes nothing, each row synced before its kill and read back by the import,
// an entry saved on another node before its kill, a second prune appending under the one header,
// and a BRELK.PRUNED of other columns.
#include "admin/prune.h"

#include <gtest/gtest.h>

#include <climits>

#include "../database/database_fixture.h"
#include "admin/csv_import.h"
#include "core/text.h"
#include "database/index_files.h"
#include "database/reindex_marker.h"

namespace brelk::admin {
namespace {

using namespace std::chrono_literals;
using testing::MakeEntry;
using testing::MemoryDatabase;

// Dates in these tests are day numbers. The dry run's text below fixes the scale: 45099 prints as
// 2023-06-22, so today is 2023-06-23.
constexpr std::int32_t kToday = 45100;

// Both are day numbers, and 0 stands for never. An entry can have been checked without ever having
// answered, as in {0, 45099}.
struct Results {
  std::int32_t lastAnswered = 0;
  std::int32_t lastChecked = 0;
};

// An entry a caller could have typed (every field the import requires), with an address of its
// own carrying results unless results is empty.
BbsEntry Board(std::int16_t id, std::string name, std::optional<Results> results, std::int32_t updated = 40000) {
  // The id makes the phone number unique: id 2 gives 555-0112. The import refuses a number that is
  // already in the list, so two boards sharing one could not both come back.
  BbsEntry e = MakeEntry(std::move(name), "555-01" + std::to_string(10 + id), updated, 14400, id);
  e.location = "Reno, NV";
  e.sysop = "Pat";
  e.software = "Mystic";
  e.enteredBy = "Mary Ann";
  e = testing::Stored(e);
  if (results) {
    InternetAddress a;
    a.host = "bbs" + std::to_string(id) + ".example.org";
    a.telnetPort = 23;
    a.lastAnswered = results->lastAnswered;
    a.lastChecked = results->lastChecked;
    // The zero test has to come first. Results{0, 0} has equal dates too, and would otherwise be
    // marked as answered although no check was ever made.
    a.lastOutcome = results->lastChecked == 0                           ? CheckOutcome::kNone
                    : results->lastAnswered == results->lastChecked ? CheckOutcome::kAnswered
                                                                        : CheckOutcome::kTimedOut;
    EXPECT_TRUE(SetInternetAddress(e, a));
  }
  return e;
}

// With 30 days and today at 45100, a date lies within the days when it is above 45070: 45071 is 29
// days back and counts, 45070 is 30 days back and does not. An entry is due when its last check is
// within the days while its last answer and its last save are both outside them. An answer of 0
// counts as long ago, so a board that never answered is then judged by its save date.
TEST(PruneTest, DueWhenCheckedInTheDaysAndNeitherAnsweredNorSavedInThem) {
  struct Case {
    const char* name;
    std::optional<Results> results;
    std::int32_t updated;
    bool due;
  };
  // The two extreme save dates guard the arithmetic. 45100 minus INT32_MIN does not fit in 32
  // bits, so a plain subtraction of the dates would overflow. INT32_MAX lies in the future and
  // counts as a recent save, which keeps the entry.
  const std::vector<Case> cases{
      {"never checked", Results{0, 0}, 40000, false},
      {"answered long ago, checked yesterday", Results{44000, 45099}, 40000, true},
      {"answered 30 days ago", Results{45070, 45099}, 40000, true},
      {"answered 29 days ago", Results{45071, 45099}, 40000, false},
      {"answered today", Results{45100, 45100}, 40000, false},
      {"last check 30 days ago says nothing of the 30 days", Results{44000, 45070}, 40000, false},
      {"last check 29 days ago", Results{44000, 45071}, 40000, true},
      {"never answered, saved long ago", Results{0, 45099}, 40000, true},
      {"never answered, saved 10 days ago", Results{0, 45099}, 45090, false},
      {"answered long ago, edited last week", Results{44000, 45099}, 45095, false},
      {"a date from far back, counted without overflow", Results{0, 45099}, INT32_MIN, true},
      {"a date far ahead", Results{0, 45099}, INT32_MAX, false},
      {"no address of its own", std::nullopt, 40000, false},
  };
  for (const Case& c : cases) {
    const BbsEntry e = Board(1, "Board", c.results, c.updated);
    EXPECT_EQ(DueForPruning(e, 30, kToday), c.due) << c.name;
  }
  // An address in a phone field carries no results, so it is never due.
  BbsEntry typed = Board(1, "Typed", std::nullopt);
  typed.node1Phone = "bbs.example.org";
  EXPECT_FALSE(DueForPruning(testing::Stored(typed), 1, kToday));
}

// At 30 days exactly two of the five are due, entries 2 and 4. Alive answered yesterday, Unchecked
// has no check to go by and Plain has no address. Ids equal record numbers here, so the tests can
// use 2 for either until a kill moves the records up.
struct PruneFixture : ::testing::Test {
  MemoryDatabase db;
  const std::vector<BbsEntry> entries{
      Board(1, "Alive", Results{45099, 45099}),      Board(2, "Dead", Results{44000, 45099}),
      Board(3, "Unchecked", Results{0, 0}),          Board(4, "Never Answered", Results{0, 45099}),
      Board(5, "Plain", std::nullopt),
  };

  void SetUp() override {
    db.Store(entries);
    // Indexes are derived from the data file, so they are built after the entries are stored. The
    // tests then start from a consistent set of files.
    RebuildIndexes(db.data);
  }
  // Gives the names in record order, counting from 1. After a prune this shows both who is left
  // and that the survivors closed up without gaps.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (std::int32_t r = 1; r <= db.data.CountEntries(); ++r)
      out.push_back(CleanField(db.data.ReadEntryKeepingLabel(r).bbsName));
    return out;
  }
};

TEST_F(PruneFixture, ADryRunListsTheEntriesAndWritesNothing) {
  // A copy of all the files with their contents, so the comparison catches a changed byte as well
  // as a newly created BRELK.PRUNED.
  const auto before = db.files.files;
  const PruneOptions options{.notAnsweredForDays = 30, .today = kToday, .dryRun = true};
  const PruneReport report = PruneList(db.data, options);
  EXPECT_EQ(db.files.files, before);
  // Day 44000 prints as 2020-06-18 and an answer date of 0 as "never". The report runs in
  // ascending entry order, although the kills themselves go from the back of the list.
  EXPECT_EQ(PruneReportLines(report, options),
            (std::vector<std::string>{
                "would prune entry 2 \"Dead\" bbs2.example.org: last answered 2020-06-18, last checked 2023-06-22",
                "would prune entry 4 \"Never Answered\" bbs4.example.org: last answered never, last checked 2023-06-22",
                "dry run: would prune 2 entries; nothing written"}));
}

TEST_F(PruneFixture, EachEntryIsSavedAndSyncedBeforeTheKillsAndTheImportBringsItBack) {
  int syncs = 0, kills = 0;
  // Renaming the new data file is the moment a kill takes effect. At the first rename exactly one
  // sync of BRELK.PRUNED must have been seen, at the second exactly two. Syncing both rows up
  // front would fail with 2 against 1, and a single sync for both with 1 against 2.
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "sync" && path == kPrunedFileName) ++syncs;
    if (op == "rename" && path == kNewDataFileName) {
      EXPECT_EQ(syncs, ++kills) << "a kill before its row was synced";
    }
  };
  const PruneOptions options{.notAnsweredForDays = 30, .today = kToday, .gapBetweenKills = 0ms};
  const PruneReport report = PruneList(db.data, options);
  // Cleared before the import below, so that nothing it does to the files is counted as a sync or
  // a kill.
  db.files.beforeOp = nullptr;
  EXPECT_EQ(kills, 2);
  EXPECT_EQ(PruneReportLines(report, options).back(), "pruned 2 entries, each saved first in BRELK.PRUNED");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alive", "Unchecked", "Plain"}));
  // Each index file must equal one computed afresh from the pruned data file, which shows that the
  // kills left no index pointing at old record positions.
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(db.files.files[kIndexFiles[k].fileName],
              IndexFileContents(testing::AsBytes(db.files.files[kDataFileName]))[k]);
  EXPECT_FALSE(IndexesMarkedStale(db.files));

  const std::string saved = db.files.files[kPrunedFileName];
  EXPECT_TRUE(saved.starts_with("entry_id,bbs_name,")) << saved;
  // The rules' enteredBy and today are fallbacks here. The rows carry "Mary Ann" and 40000, and
  // the byte comparison below holds only if those values win over "Sysop" and 45100.
  const ImportResult back = ImportCsv(db.data, saved, ImportRules{.enteredBy = "Sysop", .today = kToday}, false);
  EXPECT_TRUE(back.refused.empty() && back.fileError.empty()) << back.fileError;
  EXPECT_EQ(back.added, 2u);
  // Back with every field the export carries; the id is a fresh one, as for every import.
  for (const std::size_t at : {1u, 3u}) {
    const BbsEntry& original = entries[at];
    bool found = false;
    for (std::int32_t r = 1; r <= db.data.CountEntries(); ++r) {
      BbsEntry e = db.data.ReadEntryKeepingLabel(r);
      if (e.bbsName != original.bbsName) continue;
      found = true;
      // The id and the reserved bytes are taken from the original, which leaves the comparison of
      // encoded records to cover all the other fields at once.
      e.entryId = original.entryId;
      e.reserved = original.reserved;
      EXPECT_EQ(EncodeEntry(e), EncodeEntry(original)) << CleanField(original.bbsName);
    }
    EXPECT_TRUE(found) << CleanField(original.bbsName);
  }
}

// Between two kills the lock is let go; an entry a node saved in that gap is no longer due, and
// stays.
TEST_F(PruneFixture, AnEntrySavedOnAnotherNodeBeforeItsKillStays) {
  // A second data file object with its own state and gate, over the same files, plays the other
  // node.
  CallState otherState;
  testing::CountingGate otherGate;
  BbsDataFile otherNode(db.files, otherState, otherGate);
  bool busy = false;
  int locks = 0;
  db.files.beforeOp = [&](const std::string& op, const std::string&) {
    // The order of the tests matters: only lock calls made by the prune reach the counter. While
    // busy is set, the other node's own lock call returns early and leaves the count alone.
    if (busy || op != "lock" || ++locks != 3) return;  // the choice, entry 4's kill, then entry 2's
    busy = true;
    // The hook runs before the prune's lock is taken, so the other node can take it, save and
    // release it first.
    otherNode.WithDataLock([&](const DataFileLock& lock) {
      BbsEntry dead = otherNode.ReadEntryKeepingLabel(2);
      // The check results stay as they were, 44000 and 45099. The save date alone makes the entry
      // no longer due.
      dead.updated = kToday;
      ASSERT_TRUE(otherNode.RewriteEntryIfSame(lock, 2, 2, dead));
      // Done under the lock already held, so the prune finds data and indexes in step when its
      // turn comes.
      RebuildIndexes(otherNode, lock);
    });
    busy = false;
  };
  const PruneReport report = PruneList(db.data, {.notAnsweredForDays = 30, .today = kToday, .gapBetweenKills = 0ms});
  ASSERT_EQ(report.pruned.size(), 1u);
  EXPECT_EQ(report.pruned[0].entryId, 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alive", "Dead", "Unchecked", "Plain"}));
  // The missing row shows that the entry is judged again before it is saved, not just before it is
  // killed.
  EXPECT_EQ(db.files.files[kPrunedFileName].find("Dead"), std::string::npos);
}

TEST_F(PruneFixture, ALaterPruneAppendsUnderTheSameHeader) {
  PruneList(db.data, {.notAnsweredForDays = 30, .today = kToday, .gapBetweenKills = 0ms});
  const std::string first = db.files.files[kPrunedFileName];
  // 200 days on the list's one live entry has not answered either (its check is recent enough).
  BbsEntry alive = db.data.ReadEntryKeepingLabel(1);
  InternetAddress a = *ReadInternetAddress(alive);
  // Entry 1 is then checked at 45299 and last answered at 45099, with today at 45300. The check is
  // 1 day old and the answer 201, so it is due, while Unchecked and Plain still cannot be.
  a.lastChecked = kToday + 199;
  ASSERT_TRUE(SetInternetAddress(alive, a));
  db.data.WithDataLock([&](const DataFileLock& lock) { db.data.RewriteEntryIfSame(lock, 1, 1, alive); });
  const PruneReport second =
      PruneList(db.data, {.notAnsweredForDays = 30, .today = kToday + 200, .gapBetweenKills = 0ms});
  ASSERT_EQ(second.pruned.size(), 1u);
  const std::string both = db.files.files[kPrunedFileName];
  // The earlier rows must survive byte for byte as the start of the file; what follows them is the
  // second prune's output.
  ASSERT_TRUE(both.starts_with(first));
  EXPECT_EQ(both.substr(first.size()).find("entry_id"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // new row follows directly, with no header or blank line between.
  EXPECT_EQ(both.substr(first.size()).rfind("1,Alive,", 0), 0u) << both.substr(first.size());
}

TEST_F(PruneFixture, ABrelkPrunedOfOtherColumnsStopsThePruneBeforeAnyKill) {
  // The first two columns match the real header and the third does not, so a comparison of the
  // opening columns alone would let this file through.
  db.files.files[kPrunedFileName] = "entry_id,bbs_name,telnet_host\r\n9,Old,old.example.org\r\n";
  const auto before = db.files.files;
  const PruneReport report = PruneList(db.data, {.notAnsweredForDays = 30, .today = kToday, .gapBetweenKills = 0ms});
  EXPECT_EQ(report.refusal, "BRELK.PRUNED starts with other columns than this version writes");
  EXPECT_TRUE(report.pruned.empty());
  // Two entries are due, yet nothing is written: the header is checked before the first kill, and
  // the older file keeps its contents.
  EXPECT_EQ(db.files.files, before);
}

}  // namespace
}  // namespace brelk::admin
