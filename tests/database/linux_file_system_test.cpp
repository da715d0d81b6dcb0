// The Linux file system the database runs on: wildcard existence, error numbers, the writer
// lock between processes and within one, and whole-file replacement. Kept with the database
// tests because the crash and concurrency tests here build on exactly these properties.
#include "platform/linux/linux_file_system.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/run_time_error.h"
#include "killed_child.h"
#include "support/error_of.h"
#include "temp_directory.h"

namespace brelk {
namespace {

using test_support::ErrorOf;

TEST(LinuxFileSystem, ExistsMatchesWildcardsInItsDirectoryOnly) {
  testing::TempDirectory dir;
  const std::string odd = dir.File("odd [dir]*?");  // glob characters in the directory itself
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  LinuxFileSystem files(odd);
  files.Append("BRELK.DAT", "");
  files.Append("NAMES.NDX", "x");
  struct Case {
    const char* pattern;
    bool found;
  } cases[] = {{"BRELK.DAT", true}, {"brelk.dat", false}, {"*.NDX", true}, {"BRELK.DA?", true},
               {"*.RIP", false},    {"QOV*.RIP", false},  {"[AB]RELK.*", true}, {"MISSING", false}};
  for (const Case& c : cases) EXPECT_EQ(files.Exists(c.pattern), c.found) << c.pattern;
  // The directory's own brackets and stars are matched literally, not as a pattern.
  dir.Write("odd dX", "");
  EXPECT_FALSE(LinuxFileSystem(dir.File("odd [dir]*?")).Exists("odd*"));
}

// What Exists answers for a pattern: kFound, kAbsent, or the run-time error number it throws.
constexpr int kAbsent = 0, kFound = 1;
int ExistsOutcome(LinuxFileSystem& files, const std::string& pattern) {
  int outcome = kAbsent;
  const int error = ErrorOf([&] { outcome = files.Exists(pattern) ? kFound : kAbsent; });
  return error != 0 ? error : outcome;
}

// ExistsOutcome in a child process that has given up root first: root passes every permission
// check, and the tests run as root.
int ExistsOutcomeUnprivileged(const std::string& directory, const std::string& pattern) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(250);
    LinuxFileSystem files(directory);
    ::_exit(ExistsOutcome(files, pattern));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

struct ExistsCase {
  std::string pattern;
  int outcome;
};

TEST(LinuxFileSystem, ExistsIsFalseOnlyWhenNothingIsThere) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  files.Append("FILE.TXT", "x");
  files.Append("ODD[1]*.TXT", "x");
  ASSERT_EQ(::mkdir(dir.File("SUB").c_str(), 0755), 0);
  const ExistsCase cases[] = {
      {"NONE.TXT", kAbsent}, {"SUB/NONE", kAbsent}, {"SUB/*", kAbsent}, {"NODIR/X", kAbsent},
      {"NODIR/*", kAbsent},  {"NO/DIR/X", kAbsent},
      // A file where the path needs a directory: path not found, with wildcards or without.
      {"FILE.TXT/X", err::kPathNotFound}, {"FILE.TXT/*", err::kPathNotFound},
      {"FILE.TXT/SUB/X", err::kPathNotFound}, {dir.File("FILE.TXT/X"), err::kPathNotFound},
      {GlobQuoted("ODD[1]*.TXT") + "/X", err::kPathNotFound},
      {GlobQuoted("ODD[1]*.TXT") + "/*", err::kPathNotFound},
      // Wildcards in the directory part pass over a file, as they pass over any other non-match.
      {"FILE.*/X", kAbsent}};
  for (const ExistsCase& c : cases) EXPECT_EQ(ExistsOutcome(files, c.pattern), c.outcome) << c.pattern;
}

TEST(LinuxFileSystem, ExistsReportsADirectoryItMayNotReadAsAnError) {
  testing::TempDirectory dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the unprivileged child must reach inside
  for (const char* sub : {"LOCKED", "UNLISTED"}) {
    ASSERT_EQ(::mkdir(dir.File(sub).c_str(), 0755), 0);
    dir.Write(std::string(sub) + "/A", "");
  }
  ASSERT_EQ(::chmod(dir.File("LOCKED").c_str(), 0), 0);        // neither listed nor searched
  ASSERT_EQ(::chmod(dir.File("UNLISTED").c_str(), 0111), 0);   // searched by name only
  const ExistsCase cases[] = {{"LOCKED/A", err::kPathFileAccess}, {"LOCKED/*", err::kPathFileAccess},
                              {"LOCKED/NONE", err::kPathFileAccess}, {"UNLISTED/A", kFound},
                              {"UNLISTED/NONE", kAbsent}, {"UNLISTED/*", err::kPathFileAccess},
                              {"UNLISTED/[AB]", err::kPathFileAccess}};
  for (const ExistsCase& c : cases)
    EXPECT_EQ(ExistsOutcomeUnprivileged(dir.path(), c.pattern), c.outcome) << c.pattern;
  for (const char* sub : {"LOCKED", "UNLISTED"}) ::chmod(dir.File(sub).c_str(), 0755);  // so it can be removed
}

TEST(LinuxFileSystem, OpenReadWriteAndTheirErrorNumbers) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  EXPECT_EQ(ErrorOf([&] { files.Open("NONE.DAT", OpenMode::kRead); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.Open("no/such/dir/X", OpenMode::kReadWrite); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.Remove("NONE.DAT"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.ReadWhole("NONE.DAT"); }), err::kFileNotFound);

  {
    auto f = files.Open("A.DAT", OpenMode::kReadWrite);  // created
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    f->WriteAt(10, bytes);
    EXPECT_EQ(f->Size(), 15);
    std::uint8_t back[8] = {};
    EXPECT_EQ(f->ReadAt(12, back), 3u);  // short at the end of the file
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(f->ReadAt(100, back), 0u);
    f->Truncate(11);
    f->Sync();
    EXPECT_EQ(f->Size(), 11);
  }
  EXPECT_EQ(files.ReadWhole("A.DAT"), std::string(10, '\0') + "\x01");
  EXPECT_EQ(files.Open("A.DAT", OpenMode::kCreateTruncate)->Size(), 0);
  files.Append("LOG", "one ");
  files.Append("LOG", "two");
  EXPECT_EQ(files.ReadWhole("LOG"), "one two");
  files.Rename("LOG", "A.DAT");
  EXPECT_EQ(files.ReadWhole("A.DAT"), "one two");
  EXPECT_FALSE(files.Exists("LOG"));
}

TEST(LinuxFileSystem, ReplaceWholeKeepsPermissionsAndLeavesNoTemporaryFile) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  files.ReplaceWhole("NAMES.NDX", "new file");
  EXPECT_EQ(dir.Read("NAMES.NDX"), "new file");
  ASSERT_EQ(::chmod(dir.File("NAMES.NDX").c_str(), 0640), 0);
  std::vector<std::string> steps;
  files.beforeStep = [&](const char* step, const std::string&) { steps.push_back(step); };
  files.ReplaceWhole("NAMES.NDX", "");
  EXPECT_EQ(dir.Read("NAMES.NDX"), "");
  struct stat st;
  ASSERT_EQ(::stat(dir.File("NAMES.NDX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.HiddenFiles(), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"create", "write", "fsync", "rename", "fsync-dir"}));

  // A failure before the rename leaves the old file and no temporary one.
  files.beforeStep = [](const char* step, const std::string&) {
    if (std::string(step) == "fsync") throw RunTimeError(err::kDeviceIo, "injected");
  };
  EXPECT_EQ(ErrorOf([&] { files.ReplaceWhole("NAMES.NDX", "never seen"); }), err::kDeviceIo);
  EXPECT_EQ(dir.Read("NAMES.NDX"), "");
  EXPECT_EQ(dir.HiddenFiles(), 0);
}

TEST(LinuxFileSystem, LockIsExclusiveBetweenProcessesAndWithinOne) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  {
    auto held = files.LockExclusive("BRELK.LCK");
    // A second lock in the same process is refused too, and closing another descriptor of the
    // lock file does not drop the first.
    EXPECT_EQ(ErrorOf([&] { files.LockExclusive("BRELK.LCK"); }), err::kPermissionDenied);
    files.Open("BRELK.LCK", OpenMode::kRead).reset();

    const pid_t child = ::fork();
    if (child == 0) {
      LinuxFileSystem other(dir.path());
      ::_exit(ErrorOf([&] { other.LockExclusive("BRELK.LCK"); }));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), err::kPermissionDenied);
  }
  // Released with the lock object.
  const pid_t child = ::fork();
  if (child == 0) {
    LinuxFileSystem other(dir.path());
    ::_exit(ErrorOf([&] { other.LockExclusive("BRELK.LCK"); }));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LinuxFileSystem, RemoveStaleTemporariesTakesOnlyThoseOfGoneProcesses) {
  testing::TempDirectory dir;
  const std::string lists = dir.File("lists");
  ASSERT_EQ(::mkdir(lists.c_str(), 0755), 0);
  const testing::SleepingChild sleeper;
  const pid_t gone = testing::GonePid();
  const auto temp = [](const char* base, pid_t pid, std::uint64_t n = 0) {
    return ReplaceWholeTemporaryName(base, pid, n);
  };
  const std::string kept[] = {
      temp("NAMES.NDX", ::getpid()),     // this process's own
      temp("NAMES.NDX", sleeper.pid()),  // another live one's
      temp("NAMES.NDX", 1),              // init's: alive, and another user's unless the test is root
      temp("PHONE.NDX", gone),           // another file's
      ".NAMES.NDX.12x.1.tmp",
      "lists/" + temp("NAMES.NDX", gone),  // beside another path
  };
  for (const std::string& name : kept) dir.Write(name, "kept");
  dir.Write(temp("NAMES.NDX", gone), "stale");
  dir.Write(temp("NAMES.NDX", gone, 5), "stale");
  dir.Write("NAMES.NDX", "the index");

  LinuxFileSystem files(dir.path());
  std::vector<std::string> steps;
  files.beforeStep = [&](const char* step, const std::string& path) { steps.push_back(std::string(step) + " " + path); };
  EXPECT_EQ(files.RemoveStaleTemporaries("NAMES.NDX"), 2);
  EXPECT_EQ(steps.size(), 2u);
  for (const std::string& step : steps) EXPECT_EQ(step.rfind("unlink " + dir.path() + "/.NAMES.NDX.", 0), 0u) << step;
  for (const std::string& name : kept) EXPECT_TRUE(dir.Has(name)) << name;
  EXPECT_FALSE(dir.Has(temp("NAMES.NDX", gone)));
  EXPECT_FALSE(dir.Has(temp("NAMES.NDX", gone, 5)));
  EXPECT_EQ(dir.Read("NAMES.NDX"), "the index");

  // A path in another directory is tidied there; a missing directory holds nothing to remove.
  EXPECT_EQ(files.RemoveStaleTemporaries(lists + "/NAMES.NDX"), 1);
  EXPECT_EQ(LinuxFileSystem(dir.path()).RemoveStaleTemporaries("lists/NAMES.NDX"), 0);
  EXPECT_EQ(files.RemoveStaleTemporaries("missing/NAMES.NDX"), 0);
}

TEST(LinuxFileSystem, ReplaceWholeStepsOverATemporaryAnEarlierHolderOfItsPidLeft) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  for (std::uint64_t n : {0u, 1u}) dir.Write(ReplaceWholeTemporaryName("NAMES.NDX", ::getpid(), n), "left over");
  files.ReplaceWhole("NAMES.NDX", "new file");
  EXPECT_EQ(dir.Read("NAMES.NDX"), "new file");
  EXPECT_EQ(dir.HiddenFiles(), 2);
}

TEST(LinuxFileSystem, CreateEmptyIfAbsentSyncsTheDirectoryOnlyWhenItCreates) {
  testing::TempDirectory dir;
  LinuxFileSystem files(dir.path());
  std::vector<std::string> steps;
  files.beforeStep = [&](const char* step, const std::string&) { steps.push_back(step); };
  EXPECT_TRUE(files.CreateEmptyIfAbsent("REINDEX.FLG"));
  EXPECT_EQ(steps, (std::vector<std::string>{"create", "fsync-dir"}));
  EXPECT_EQ(dir.Read("REINDEX.FLG"), "");
  steps.clear();
  dir.Write("REINDEX.FLG", "kept");
  EXPECT_FALSE(files.CreateEmptyIfAbsent("REINDEX.FLG"));
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(dir.Read("REINDEX.FLG"), "kept");
  EXPECT_EQ(ErrorOf([&] { files.CreateEmptyIfAbsent("missing/REINDEX.FLG"); }), err::kFileNotFound);
}

}  // namespace
}  // namespace brelk
