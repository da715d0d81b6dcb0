// Where the call exit puts the SyncTERM dialing directory, from the settings as they are stored
// (blank-padded texts, or zero bytes where never edited), and its write there on the fakes: only
// with addresses on, in the list files' order, the old file kept on a failure that is named.
#include "browse/dialing_directory_file.h"

#include <gtest/gtest.h>

#include "browse/dialing_directory.h"
#include "browse_fixture.h"
#include "database/address_text.h"

namespace brelk {
namespace {

std::string Stored(std::string_view text) {
  std::string s(text);
  s.resize(50, text.empty() ? '\0' : ' ');
  return s;
}

TEST(DialingDirectoryPath, TypedPathElseBesideAListFileElseNone) {
  struct Case {
    const char *typed, *ascii, *ansi, *path;
  };
  const Case cases[] = {
      {"/srv/bbs/files/BBS.LST", "/srv/bbs/lists/bbslist.asc", "", "/srv/bbs/files/BBS.LST"},
      {"", "/srv/bbs/lists/bbslist.asc", "/srv/bbs/ansi/bbslist.ans", "/srv/bbs/lists/SYNCTERM.LST"},
      {"", "", "/srv/bbs/ansi/bbslist.ans", "/srv/bbs/ansi/SYNCTERM.LST"},
      {"", "BBSLIST.ASC", "", "SYNCTERM.LST"},              // no folder: the door directory
      {"", "C:\\BBS\\BBSLIST.ASC", "", "SYNCTERM.LST"},     // one Linux file name
      {"", "/BBSLIST.ASC", "", "/SYNCTERM.LST"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    ProgramSettings s;
    s.dialingDirectory = Stored(c.typed);
    s.asciiListFile = Stored(c.ascii);
    s.ansiListFile = Stored(c.ansi);
    EXPECT_EQ(DialingDirectoryPath(s), c.path) << c.typed << "|" << c.ascii << "|" << c.ansi;
  }
  // A path edited back to blanks is blank, as one never edited.
  ProgramSettings s;
  s.dialingDirectory = std::string(50, ' ');
  EXPECT_EQ(DialingDirectoryPath(s), "");
}

using browse_test::Named;

class DialingDirectoryWriteTest : public browse_test::BrowseTest {
 protected:
  DialingDirectoryWriteTest() {
    // Record order Zulu, Alpha, Mike; name order Alpha, Mike, Zulu; phone order Mike, Zulu, Alpha.
    entries = {WithAddress(Named("Zulu", "555-0200"), 1, "zulu.example.org"), Named("Alpha", "555-0300"),
               WithAddress(Named("Mike", "555-0100"), 3, "mike.example.org ssh:2222")};
    entries[1].entryId = 2;
    entries[1] = WithAddress(entries[1], 2, "alpha.example.org:2323");
    StoreIndexed(entries);
    settings.internetAddresses = -1;
    settings.asciiListFile = Stored("lists/BBSLIST.ASC");
  }
  static BbsEntry WithAddress(BbsEntry e, std::int16_t id, std::string_view typed) {
    e.entryId = id;
    EXPECT_TRUE(SetInternetAddress(e, *ParseAddressText(typed).address));
    return e;
  }
  std::vector<BbsEntry> entries;
};

TEST_F(DialingDirectoryWriteTest, WrittenInTheListFilesOrderOnlyWithAddressesOn) {
  for (const std::int16_t order : {std::int16_t{1}, std::int16_t{2}}) {
    settings.listSortOrder = order;
    EXPECT_EQ(WriteDialingDirectoryAtCallExit(ctx), std::nullopt);
    const std::vector<BbsEntry> inOrder = order == 1 ? std::vector{entries[1], entries[2], entries[0]}
                                                     : std::vector{entries[2], entries[0], entries[1]};
    EXPECT_EQ(fake.files.files["lists/SYNCTERM.LST"], SyncTermListBytes(inOrder)) << order;
  }
  const int replaces = fake.files.counts["replace"];
  settings.internetAddresses = 0;
  EXPECT_EQ(WriteDialingDirectoryAtCallExit(ctx), std::nullopt);
  settings.internetAddresses = -1;
  settings.asciiListFile = Stored("");
  EXPECT_EQ(WriteDialingDirectoryAtCallExit(ctx), std::nullopt);  // nowhere to put it
  EXPECT_EQ(fake.files.counts["replace"], replaces);
  EXPECT_EQ(clearer.clears, 0);
}

TEST_F(DialingDirectoryWriteTest, AFailureIsNamedAndKeepsTheOldFile) {
  settings.dialingDirectory = Stored("/srv/bbs/files/SYNCTERM.LST");
  fake.files.files["/srv/bbs/files/SYNCTERM.LST"] = "old list";
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    if (op == "replace" && path == "/srv/bbs/files/SYNCTERM.LST") throw RunTimeError(err::kDiskFull, "disk full");
  };
  EXPECT_EQ(WriteDialingDirectoryAtCallExit(ctx), "dialing directory /srv/bbs/files/SYNCTERM.LST not written: disk full");
  EXPECT_EQ(fake.files.files["/srv/bbs/files/SYNCTERM.LST"], "old list");

  // BRELK.DAT that cannot be read: the same, and nothing is drawn for the caller.
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    if (op == "open" && path == kDataFileName) throw RunTimeError(err::kDeviceIo, "device fault");
  };
  const std::optional<std::string> failure = WriteDialingDirectoryAtCallExit(ctx);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("device fault"), std::string::npos) << *failure;
  EXPECT_EQ(fake.files.files["/srv/bbs/files/SYNCTERM.LST"], "old list");
  EXPECT_EQ(clearer.clears, 0);
}

TEST_F(DialingDirectoryWriteTest, TheTemporariesOfKilledWritersAreRemovedUnderTheLock) {
  fake.files.runningPids = {77};
  const std::string stale = "lists/" + ReplaceWholeTemporaryName("SYNCTERM.LST", 76, 0);
  fake.files.files[stale] = "a killed node's";
  fake.files.beforeOp = [&](const std::string& op, const std::string&) {
    if (op == "tidy") {
      EXPECT_ANY_THROW(fake.files.LockExclusive(kDataLockFileName)) << "tidied outside the data lock";
    }
  };
  EXPECT_EQ(WriteDialingDirectoryAtCallExit(ctx), std::nullopt);
  EXPECT_FALSE(fake.files.files.count(stale));
}

}  // namespace
}  // namespace brelk
