// Import rules that need a big or shared list: the 32,767-entry limit, fresh ids above the
// highest, a partial last record refused, and an import that waits for a door on another node
// adding an entry under the lock, both kept; the address columns and the phone an address fills;
// every check outcome through an export and back.
#include "admin/csv_import.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "admin/list_export.h"
#include "database/address_text.h"
#include "database/internet_address.h"
#include "../database/database_fixture.h"
#include "../database/temp_directory.h"
#include "database/index_files.h"
#include "platform/linux/linux_file_system.h"

// Feeds CSV text to ImportCsv and checks the result both ways: the counts, refusals and cuts it
// reports, and the records and index files it leaves. Most tests use a MemoryDatabase and build
// their text by hand, with Rows, or from an export of another list. The last test needs two
// processes: it holds the data lock itself, starts brelk-admin on a temporary directory and lets
// it go on only after adding an entry. The environment declared here is passed on to that child.
extern char** environ;

namespace brelk::admin {
namespace {

using testing::MakeEntry;
using testing::MemoryDatabase;

// A fixed day and name keep the results independent of the clock and the user; the other rules
// stay at their defaults.
ImportRules Rules() { return {.enteredBy = "Sysop", .today = 35000}; }

const char kHeader[] = "bbs_name,location,sysop,software,node1_phone,max_baud\n";

std::string Rows(int first, int count) {
  std::string out = kHeader;
  for (int i = first; i < first + count; ++i)
    out += "Board " + std::to_string(i) + ",Here,Me,Maximus,555-" + std::to_string(10000 + i) + ",14400\n";
  return out;
}

TEST(CsvImportTest, StopsAtTheListLimit) {
  MemoryDatabase db;
  std::vector<BbsEntry> many;
  // Fills the list to one below the limit, with ids 1 to 32766, so there is room for exactly one
  // of the two rows.
  for (int i = 0; i < kMaxEntries - 1; ++i)
    many.push_back(MakeEntry("B" + std::to_string(i), "P" + std::to_string(i), 35000, 2400, static_cast<std::int16_t>(i + 1)));
  db.Store(many);
  const ImportResult result = ImportCsv(db.data, Rows(1, 2), Rules(), false);
  EXPECT_EQ(result.added, 1u);
  ASSERT_EQ(result.refused.size(), 1u);
  EXPECT_EQ(result.refused[0].line, 3u);
  EXPECT_NE(result.refused[0].reason.find("32767"), std::string::npos);
  EXPECT_EQ(db.data.RecordCount(), kMaxEntries);
  // The last free place also gets the last id a 16-bit signed number can hold, 32767.
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(kMaxEntries).entryId, kMaxEntries);
}

TEST(CsvImportTest, IdsFollowTheHighestAndOneRebuildWritesTheIndexes) {
  MemoryDatabase db;
  db.Store({MakeEntry("Old", "555-0001", 35000, 2400, 40)});
  // Storing the list may replace files as well, so only the difference from here on is the
  // import's.
  const int replacesBefore = db.files.counts["replace"];
  const ImportResult result = ImportCsv(db.data, Rows(1, 3), Rules(), false);
  EXPECT_EQ(result.added, 3u);
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(2).entryId, 41);
  EXPECT_EQ(db.data.ReadEntryKeepingLabel(4).entryId, 43);
  EXPECT_EQ(VisibleText(db.data.ReadEntryKeepingLabel(4).enteredBy), "Sysop");
  // A rebuild after each of the three rows would count 12.
  EXPECT_EQ(db.files.counts["replace"] - replacesBefore, 4);  // four index files, once
  const std::string& dat = db.files.files[kDataFileName];
  EXPECT_EQ(db.files.files[kNamesIndexFileName], IndexFileContents(testing::AsBytes(dat))[0]);
}

TEST(CsvImportTest, APartialLastRecordRefusesTheFile) {
  MemoryDatabase db;
  db.Store({MakeEntry("Old")});
  // Three stray bytes leave the file at no whole number of records, and a record appended after
  // them would start off its boundary.
  db.files.files[kDataFileName] += "xyz";
  const std::string before = db.files.files[kDataFileName];
  const ImportResult result = ImportCsv(db.data, Rows(1, 1), Rules(), false);
  // Damage to the list is reported in fileError, for the import as a whole, and not as a refused
  // row.
  EXPECT_NE(result.fileError.find("repair"), std::string::npos);
  EXPECT_EQ(result.added, 0u);
  EXPECT_EQ(db.files.files[kDataFileName], before);
}

TEST(CsvImportTest, AddressColumns) {
  // An empty phone marks a case that must be refused; address then holds the expected reason
  // instead of an address.
  struct Case {
    std::string header, cells;
    std::string address;  // AddressText of the entry's own address, or the row's faults
    std::string phone;
  };
  const std::vector<Case> cases{
      {"host", "bbs.example.org", "bbs.example.org", "bbs.example.org"},
      {"host", "bbs.example.org:2323", "bbs.example.org:2323", "bbs.example.org:2323"},
      {"host", "ssh://s.example.org", "s.example.org ssh:22", "ssh://s.example.org"},
      // With port columns the host stands alone, as the export writes it.
      {"host,telnet_port,ssh_port", "bbs.example.org,,2222", "bbs.example.org ssh:2222", "ssh://bbs.example.or"},
      {"host,telnet_port,ssh_port", "2001:db8::1,2323,0", "[2001:db8::1]:2323", "[2001:db8::1]:2323"},
      {"host,telnet_port", "[2001:db8::1],23", "[2001:db8::1]", "[2001:db8::1]"},
      {"host,telnet_port", "h.example.org:23,23", "host \"h.example.org:23\": a port is given on its own, not after the host", ""},
      {"host,telnet_port,ssh_port", "h.example.org,0,0",
       "host h.example.org has no port: telnet_port, ssh_port or rlogin_port must hold one", ""},
      {"host,telnet_port", "h.example.org,65536",
       "telnet_port \"65536\" is not a port from 1 to 65535 (0 or blank: not offered)", ""},
      {"ssh_port", "22", "ssh_port is given without a host; node1_phone is required and blank", ""},
      {"host,last_outcome", "h.example.org,maybe",
       "last_outcome \"maybe\" is none of answered, silent, refused, timed_out, no_such_host, unreachable and "
       "lookup_failed", ""},
      // A phone given is kept; the address is the entry's own.
      {"host,node1_phone,last_checked,last_outcome", "h.example.org,555-0100,2026-05-01,refused", "h.example.org",
       "555-0100"},
  };
  for (const Case& c : cases) {
    MemoryDatabase db;
    // The fixed columns leave out node1_phone, so a row without one depends on its host to fill
    // the phone. Each case's header and cells must have the same number of columns.
    const ImportResult result = ImportCsv(db.data, "bbs_name,location,sysop,software,max_baud," + c.header +
                                                       "\nB,L,S,W,2400," + c.cells + "\n",
                                          Rules(), false);
    if (c.phone.empty()) {
      ASSERT_EQ(result.refused.size(), 1u) << c.cells;
      EXPECT_EQ(result.refused[0].reason, c.address);
      continue;
    }
    ASSERT_EQ(result.added, 1u) << c.cells << (result.refused.empty() ? "" : result.refused[0].reason);
    const BbsEntry e = db.data.ReadEntryKeepingLabel(1);
    const std::optional<InternetAddress> a = ReadInternetAddress(e);
    ASSERT_TRUE(a) << c.cells;
    EXPECT_EQ(AddressText(*a), c.address);
    EXPECT_EQ(VisibleText(e.node1Phone), c.phone);
  }
  // The check results come in with the address.
  MemoryDatabase db;
  ImportCsv(db.data, "bbs_name,location,sysop,software,max_baud,host,last_answered,last_checked,last_outcome\n"
                     "B,L,S,W,2400,h.example.org,2026-04-01,2026-05-03,refused\n", Rules(), false);
  const InternetAddress a = *ReadInternetAddress(db.data.ReadEntryKeepingLabel(1));
  // The two days differ on purpose: a refused check moves lastChecked but says nothing about the
  // last answer, so swapped columns would show.
  EXPECT_EQ(std::tie(a.lastAnswered, a.lastChecked, a.lastOutcome),
            std::make_tuple(*DayFromIsoDate("2026-04-01"), *DayFromIsoDate("2026-05-03"), CheckOutcome::kRefused));
}

// Each outcome is written by name in CSV and JSON, in words on the web page, and comes back from
// the CSV; the two added after the first five were once written as an empty cell.
TEST(CsvImportTest, EveryCheckOutcomeSurvivesTheExports) {
  struct Case {
    CheckOutcome outcome;
    const char* name;
    const char* lastCheck;  // the web page's cell
  };
  // Only the answered case lacks the "last answered" part on the web page, even though its
  // lastAnswered day is the earlier one too.
  const std::vector<Case> cases{
      {CheckOutcome::kAnswered, "answered", "answered 2026-05-03"},
      {CheckOutcome::kSilent, "silent", "connected, silent 2026-05-03; last answered 2026-04-01"},
      {CheckOutcome::kRefused, "refused", "refused 2026-05-03; last answered 2026-04-01"},
      {CheckOutcome::kTimedOut, "timed_out", "timed out 2026-05-03; last answered 2026-04-01"},
      {CheckOutcome::kNoSuchHost, "no_such_host", "no such host 2026-05-03; last answered 2026-04-01"},
      {CheckOutcome::kUnreachable, "unreachable", "unreachable 2026-05-03; last answered 2026-04-01"},
      {CheckOutcome::kLookupFailed, "lookup_failed", "lookup failed 2026-05-03; last answered 2026-04-01"},
  };
  for (const Case& c : cases) {
    BbsEntry e = MakeEntry("B", "555-0100", 35000, 2400, 1);
    // Filled in so that the exported row has text in these cells when it is imported again below.
    e.location = "L";
    e.sysop = "S";
    e.software = "W";
    InternetAddress a;
    a.host = "h.example.org";
    a.telnetPort = 23;
    a.lastAnswered = *DayFromIsoDate("2026-04-01");
    a.lastChecked = *DayFromIsoDate("2026-05-03");
    a.lastOutcome = c.outcome;
    ASSERT_TRUE(SetInternetAddress(e, a)) << c.name;
    MemoryDatabase db;
    db.Store({e});
    // Exports straight from the bytes of the data file, so the three formats describe the same
    // stored record.
    const auto exportAs = [&](ListFormat format) {
      ListRequest request;
      request.format = format;
      return ListBytes(db.files.files[kDataFileName], request);
    };

    const std::string exported = exportAs(ListFormat::kCsv);
    // The leading comma and the line end pin these as the last three cells of the row, so an empty
    // or longer outcome cell would not match.
    EXPECT_NE(exported.find(",2026-04-01,2026-05-03," + std::string(c.name) + "\r\n"), std::string::npos) << exported;
    const nlohmann::json items = nlohmann::json::parse(exportAs(ListFormat::kJson));
    EXPECT_EQ(items.at(0).at("last_outcome"), c.name);
    // The angle brackets demand the whole cell; without them "answered 2026-05-03" would also
    // match inside a longer text.
    EXPECT_NE(exportAs(ListFormat::kHtml).find(">" + std::string(c.lastCheck) + "<"), std::string::npos) << c.name;

    // A second, empty list: importing into the first would meet the same phone and address again.
    MemoryDatabase target;
    const ImportResult result = ImportCsv(target.data, exported, Rules(), false);
    ASSERT_EQ(result.added, 1u) << c.name << (result.refused.empty() ? "" : result.refused[0].reason);
    // Compares the complete address, so host, ports, both days and the outcome must all come back.
    EXPECT_EQ(ReadInternetAddress(target.data.ReadEntryKeepingLabel(1)), a) << c.name;
  }
}

TEST(CsvImportTest, DuplicatesNameTheirEarlierLine) {
  MemoryDatabase db;
  BbsEntry typed = MakeEntry("Typed", "old.example.org:2323", 35000, 2400, 1);
  db.Store({typed});
  const ImportResult result = ImportCsv(db.data,
                                        "bbs_name,location,sysop,software,max_baud,host\n"
                                        "A,L,S,W,2400,a-very-long-host-name.example.org\n"       // 2
                                        "B,L,S,W,2400,a-very-long-host-name.example.org:2323\n"  // 3: same cut phone
                                        "C,L,S,W,2400,telnet://a-very-long-host-name.example.org/\n"
                                        "D,L,S,W,2400,old.example.org:2323\n"
                                        "E,L,S,W,2400,new.example.org ssh:22 telnet:2323\n"
                                        "F,L,S,W,2400,new.example.org ssh:22\n",
                                        Rules(), false);
  ASSERT_EQ(result.refused.size(), 3u);
  EXPECT_EQ(result.refused[0].line, 4u);
  EXPECT_EQ(result.refused[0].reason, "address a-very-long-host-name.example.org duplicates the address of line 2");
  EXPECT_EQ(result.refused[1].reason, "phone number old.example.org:2323 is already in the list");
  EXPECT_EQ(result.refused[2].reason, "address new.example.org ssh:22 duplicates the address of line 6");
  EXPECT_EQ(result.added, 3u);
}

TEST(CsvImportTest, DefaultsFillWhatIsMissingAndCutTextsOnlyWhenAsked) {
  // Row A leaves software and location blank, row B has a software text five characters too long,
  // and the sysop, phone and baud columns are missing altogether.
  const std::string text = "bbs_name,software,comment1,location\nA,,Hi,\nB," + std::string(25, 's') + ",,There\n";
  ImportRules rules = Rules();
  // A default serves both a blank cell and a missing column: location is blank in row A, sysop has
  // no column at all.
  rules.columnDefaults = {{FindColumn("location"), "Net"}, {FindColumn("sysop"), "Ann"},
                          {FindColumn("software"), "Mystic"}, {FindColumn("node1_phone"), "555-0000"},
                          {FindColumn("max_baud"), "0"}};
  MemoryDatabase db;
  ImportResult result = ImportCsv(db.data, text, rules, false);
  // Row 3 takes the phone default as well: two rows, one phone.
  ASSERT_EQ(result.refused.size(), 1u);
  // Both faults of the row are reported in one reason, joined by a semicolon, so reading does not
  // stop at the first.
  EXPECT_EQ(result.refused[0].reason,
            "software is 25 characters long, at most 20 fit; phone number 555-0000 duplicates the phone number of "
            "line 2");
  const BbsEntry a = db.data.ReadEntryKeepingLabel(1);
  EXPECT_EQ(std::make_tuple(VisibleText(a.location), VisibleText(a.sysop), VisibleText(a.software), a.maxBaud),
            std::make_tuple(std::string("Net"), std::string("Ann"), std::string("Mystic"), 0));
  rules.cutLongTexts = true;
  MemoryDatabase cut;
  // Each row now has its own phone, so the default phone is not used and only the long text is
  // left to deal with.
  result = ImportCsv(cut.data,
                     "node1_phone,bbs_name,software,comment1,location\n1,A,,Hi,\n2,B," + std::string(25, 's') +
                         ",,There\n",
                     rules, false);
  EXPECT_EQ(result.added, 2u);
  ASSERT_EQ(result.cuts.size(), 1u);
  EXPECT_EQ(result.cuts[0].line, 3u);
  EXPECT_EQ(result.cuts[0].note, "software cut from 25 to 20 characters");
  // A cell that holds text wins over the default, which was "Net".
  EXPECT_EQ(VisibleText(cut.data.ReadEntryKeepingLabel(2).location), "There");
  // A default the column cannot take is said before any row is read.
  EXPECT_EQ(ColumnDefaultProblem({FindColumn("max_baud"), "fast"}),
            "max_baud \"fast\" is not a whole number from 0 to 2147483647");
  // Only the column name in front is checked, not the wording of the fault.
  EXPECT_EQ(ColumnDefaultProblem({FindColumn("host"), "a b c"}).substr(0, 6), "host: ");
  EXPECT_EQ(ColumnDefaultProblem({FindColumn("entry_id"), "4"}), "an import always gives each entry a new id");
}

// brelk-admin is built beside brelk, whose path the test run is given.
std::string AdminBinary() {
  // Keeps everything up to the last slash: "/build/brelk" becomes "/build/brelk-admin". Without a
  // slash, rfind gives npos, npos + 1 wraps to 0, and the bare name "brelk-admin" is left.
  const std::string door = std::getenv("BRELK_BINARY") ? std::getenv("BRELK_BINARY") : "brelk";
  return door.substr(0, door.rfind('/') + 1) + "brelk-admin";
}

TEST(CsvImportTest, AnImportWaitsForADoorAddingOnAnotherNode) {
  testing::TempDirectory dir;
  dir.Write("in.csv", Rows(1, 2));
  LinuxFileSystem files(dir.path());
  CallState state;
  testing::CountingGate gate;
  BbsDataFile data(files, state, gate);

  // Carries the child's standard error back to the test, which has to see the waiting message
  // before it goes on.
  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);
  pid_t child = 0;
  {
    // Held to the end of this block and no longer. The wait for the child must come after the
    // block, or the child would wait for the lock while the test waits for the child.
    const DataFileLock lock = data.LockData();  // the door, mid-add
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    const std::string binary = AdminBinary(), dirArg = dir.path(), csv = dir.File("in.csv");
    // argv points into these strings, so args must stay unchanged until the child is started.
    std::vector<std::string> args{binary, "--dir", dirArg, "import", csv};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn takes the path as it is and does not search PATH.
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    // The test's copy of the write end is closed too, so that reading ends if the child exits
    // without a word; otherwise the loop below would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // The import says it waits for the lock before it has read anything.
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(errPipe[0], &c, 1) == 1) said += c;
    // Seeing the message proves that the child reached the lock while the list was still empty,
    // which is what gives the checks at the end their meaning.
    ASSERT_NE(said.find("waiting for BRELK.LCK"), std::string::npos) << said;
    // Added while the child waits. The list was empty, so this becomes record 1, and the indexes
    // are rebuilt under the same lock.
    BbsEntry door = MakeEntry("Door Board", "555-0900");
    EXPECT_EQ(data.AppendEntry(lock, door), 1);
    RebuildIndexes(data, lock);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(errPipe[0]);
  // The exit status means something only after a normal exit, so WIFEXITED is asked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(data.RecordCount(), 3);
  EXPECT_EQ(VisibleText(data.ReadEntryKeepingLabel(1).bbsName), "Door Board");
  EXPECT_EQ(data.ReadEntryKeepingLabel(1).entryId, 1);
  EXPECT_EQ(VisibleText(data.ReadEntryKeepingLabel(2).bbsName), "Board 1");
  // The import numbered its rows after it got the lock: the door's entry has 1, the boards 2 and
  // 3. Ids chosen before the wait, from the empty list, would have ended at 2.
  EXPECT_EQ(data.ReadEntryKeepingLabel(3).entryId, 3);
  const std::string dat = dir.Read(kDataFileName);
  // The child's rebuild must cover the door's record as well as its own two.
  EXPECT_EQ(dir.Read(kNamesIndexFileName), IndexFileContents(testing::AsBytes(dat))[0]);
}

}  // namespace
}  // namespace brelk::admin
