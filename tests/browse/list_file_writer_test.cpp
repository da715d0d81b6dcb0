// The call exit's list files on the fakes: which names and kinds are written, the list replaced
// whole, the invalid-path message, and failures that leave the old list and end quietly.
#include "browse/list_file_writer.h"

#include "browse_fixture.h"

namespace brelk::browse_test {
namespace {

std::string Setting(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

class ListFileWriterTest : public BrowseTest {
 protected:
  ListFileWriterTest() {
    StoreIndexed({Named("Bravo"), Named("Alpha")});
    settings.listSortOrder = 1;
  }
  std::string Expected(ListKind kind) { return ListFileBytes(data, kind, 1, settings.listPauseCode); }
};

TEST_F(ListFileWriterTest, CallExitWritesTheListsThatAreNamed) {
  struct Case {
    std::string ansi, ascii;
    std::vector<std::string> written;
  };
  for (const Case& c : {Case{"BBSLIST.ANS", "BBSLIST.TXT", {"BBSLIST.ANS", "BBSLIST.TXT"}},
                        Case{"", "BBSLIST.TXT", {"BBSLIST.TXT"}}, Case{"BBSLIST.ANS", "", {"BBSLIST.ANS"}},
                        Case{"", "", {}}}) {
    SCOPED_TRACE(c.ansi + "|" + c.ascii);
    fake.files.files.erase("BBSLIST.ANS");
    fake.files.files.erase("BBSLIST.TXT");
    settings.ansiListFile = Setting(c.ansi, 50);
    settings.asciiListFile = c.ascii.empty() ? std::string(50, '\0') : Setting(c.ascii, 50);
    const int replaces = fake.files.counts["replace"];
    WriteListFilesAtCallExit(ctx);
    EXPECT_EQ(fake.files.counts["replace"] - replaces, static_cast<int>(c.written.size()));
    for (const std::string& name : c.written)
      EXPECT_EQ(fake.files.files[name], Expected(name == "BBSLIST.ANS" ? ListKind::kAnsi : ListKind::kPlain));
    EXPECT_EQ(clearer.clears, 0) << "no message";
  }
}

TEST_F(ListFileWriterTest, AnsiKindWithoutAnAnsiNameWritesThePlainList) {
  settings.asciiListFile = Setting("lists/Plain.txt", 50);
  CreateListFile(ctx, ListKind::kAnsi);
  EXPECT_EQ(fake.files.files["lists/Plain.txt"], Expected(ListKind::kPlain));
}

TEST_F(ListFileWriterTest, TheCallExitTidiesWhatKilledWritersLeftBesideTheList) {
  settings.ansiListFile = Setting("lists/BbsList.ans", 50);
  fake.files.runningPids = {77};
  const std::string stale = "lists/" + ReplaceWholeTemporaryName("BbsList.ans", 76, 0);
  const std::string live = "lists/" + ReplaceWholeTemporaryName("BbsList.ans", 77, 0);
  fake.files.files[stale] = "a killed node's";
  fake.files.files[live] = "a node's that is writing it now";
  fake.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (op == "tidy") {
      EXPECT_EQ(path, "lists/BbsList.ans");
      EXPECT_ANY_THROW(fake.files.LockExclusive(kDataLockFileName)) << "tidied outside the data lock";
    }
  };
  const int tidies = fake.files.counts["tidy"];
  WriteListFilesAtCallExit(ctx);
  EXPECT_EQ(fake.files.counts["tidy"] - tidies, 1);
  EXPECT_FALSE(fake.files.files.count(stale));
  EXPECT_TRUE(fake.files.files.count(live));
  EXPECT_EQ(fake.files.files["lists/BbsList.ans"], Expected(ListKind::kAnsi));
}

TEST_F(ListFileWriterTest, AMissingDirectoryIsAnInvalidPath) {
  settings.ansiListFile = Setting("/srv/bbs/nowhere/BbsList.ans", 50);
  settings.asciiListFile = Setting("BBSLIST.TXT", 50);
  fake.files.files["/srv/bbs/nowhere/BbsList.ans"] = "old list";
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    // What the Linux file system raises when the temporary file's directory is missing.
    if (op == "replace" && path.starts_with("/srv/bbs/nowhere/"))
      throw RunTimeError(err::kFileNotFound, "creating a temporary file: No such file or directory");
  };
  Run(WriteListFilesAtCallExit, "\r");
  EXPECT_FALSE(exhausted);
  const std::string message = "/SRV/BBS/NOWHERE/BBSLIST.ANS is an Invalid Path!";
  EXPECT_EQ(ColumnOf(13, message), 40 - static_cast<int>(message.size()) / 2);
  EXPECT_EQ(AttrAt(ColumnOf(13, message), 13), Attribute(PcColour::kLightRed, PcColour::kBlack));
  EXPECT_EQ(fake.files.files["/srv/bbs/nowhere/BbsList.ans"], "old list");
  // The plain list after it is written all the same.
  EXPECT_EQ(fake.files.files["BBSLIST.TXT"], Expected(ListKind::kPlain));
}

TEST_F(ListFileWriterTest, OtherFailuresEndTheListQuietly) {
  settings.ansiListFile = Setting("BBSLIST.ANS", 50);
  settings.asciiListFile = Setting("BBSLIST.TXT", 50);
  fake.files.files["BBSLIST.ANS"] = "old ansi";
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    if (op == "replace" && path == "BBSLIST.ANS") throw RunTimeError(err::kDiskFull, "disk full");
    if (op == "open" && path == kNamesIndexFileName) throw RunTimeError(err::kDeviceIo, "device fault");
  };
  const std::vector<std::string> failures = WriteListFilesAtCallExit(ctx);  // must not throw
  // Each list not written is named, with the reason, for the sysop's log.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("BBSLIST.ANS"), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("device fault"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("BBSLIST.TXT"), std::string::npos) << failures[1];
  EXPECT_NE(failures[1].find("device fault"), std::string::npos) << failures[1];
  EXPECT_EQ(fake.files.files["BBSLIST.ANS"], "old ansi");
  EXPECT_EQ(fake.files.files.count("BBSLIST.TXT"), 0u);
  EXPECT_EQ(clearer.clears, 0);
}

TEST_F(ListFileWriterTest, AListThatCannotBeReplacedIsNamedWithTheReason) {
  settings.ansiListFile = Setting("BBSLIST.ANS", 50);
  settings.asciiListFile = Setting("BBSLIST.TXT", 50);
  fake.files.beforeOp = [](const std::string& op, const std::string& path) {
    if (op == "replace" && path == "BBSLIST.ANS") throw RunTimeError(err::kDiskFull, "disk full");
  };
  const std::vector<std::string> failures = WriteListFilesAtCallExit(ctx);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "list file BBSLIST.ANS not written: disk full");
  EXPECT_EQ(fake.files.files["BBSLIST.TXT"], Expected(ListKind::kPlain));
}

}  // namespace
}  // namespace brelk::browse_test
