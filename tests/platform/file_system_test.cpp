// The names of ReplaceWhole's temporaries, written and read back by the one pair of helpers every
// FileSystem shares, and the memory fake's removal of stale ones (its "running" pids standing in
// for the processes of the machine).
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/fake/memory_file_system.h"

namespace brelk {
namespace {

TEST(ReplaceWholeTemporary, NameIsHiddenAndCarriesPidAndCount) {
  EXPECT_EQ(ReplaceWholeTemporaryName("NAMES.NDX", 4242, 0), ".NAMES.NDX.4242.0.tmp");
  EXPECT_EQ(ReplaceWholeTemporaryName("bbslist.ans", 7, 12), ".bbslist.ans.7.12.tmp");
  EXPECT_EQ(ReplaceWholeTemporaryPid(ReplaceWholeTemporaryName("LIST.ANS", 2147483647, 18446744073709551615u),
                                     "LIST.ANS"),
            2147483647);
}

TEST(ReplaceWholeTemporary, OnlyThatExactShapeOfThatBaseNameIsOne) {
  struct Case {
    const char* name;
    const char* base;
    std::optional<std::int32_t> pid;
  } cases[] = {
      {".NAMES.NDX.12.1.tmp", "NAMES.NDX", 12},
      {".NAMES.NDX.12.0.tmp", "NAMES.NDX", 12},
      {".LIST.ANS.99.3.tmp", "LIST.ANS", 99},
      {".A.1.5.0.tmp", "A.1", 5},                      // a base name with digits in it
      {".A.1.5.0.tmp", "A", std::nullopt},             // not A's: "1.5.0" is no pid and count
      {".NAMES.NDX.12x.1.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.12.1x.tmp", "NAMES.NDX", std::nullopt},
      {".PHONE.NDX.12.1.tmp", "NAMES.NDX", std::nullopt},   // another base name
      {".names.ndx.12.1.tmp", "NAMES.NDX", std::nullopt},   // names are compared as they are
      {".XNAMES.NDX.12.1.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX..1.tmp", "NAMES.NDX", std::nullopt},     // no pid
      {".NAMES.NDX.1.tmp", "NAMES.NDX", std::nullopt},      // no count
      {".NAMES.NDX.12..tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.0.1.tmp", "NAMES.NDX", std::nullopt},    // pid 0 would be a process group
      {".NAMES.NDX.-5.1.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.+5.1.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.012.1.tmp", "NAMES.NDX", std::nullopt},  // never written with a leading zero
      {".NAMES.NDX.12.01.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX. 12.1.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.99999999999.1.tmp", "NAMES.NDX", std::nullopt},  // past any pid
      {".NAMES.NDX.12.1.tmp.tmp", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.12.1.TMP", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX.12.1", "NAMES.NDX", std::nullopt},
      {"NAMES.NDX.12.1.tmp", "NAMES.NDX", std::nullopt},    // not hidden
      {"NAMES.NDX", "NAMES.NDX", std::nullopt},
      {".NAMES.NDX", "NAMES.NDX", std::nullopt},
      {"..12.1.tmp", "", std::nullopt},                     // no base name at all
      {"", "NAMES.NDX", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceWholeTemporaryPid(c.name, c.base), c.pid) << c.name << " of " << c.base;
}

TEST(MemoryFileSystem, RemovesTheTemporariesOfGonePidsBesideThePathOnly) {
  MemoryFileSystem fs;
  fs.runningPids = {100};
  const std::string keptNames[] = {
      ".NAMES.NDX.100.0.tmp",     // a running process's
      ".PHONE.NDX.200.0.tmp",     // another file's
      ".NAMES.NDX.12x.1.tmp",     // not a temporary
      "lists/.NAMES.NDX.200.0.tmp",  // beside another path
      "NAMES.NDX",
  };
  for (const std::string& name : keptNames) fs.files[name] = "kept";
  fs.files[".NAMES.NDX.200.0.tmp"] = "stale";
  fs.files[".NAMES.NDX.300.7.tmp"] = "stale";
  EXPECT_EQ(fs.RemoveStaleTemporaries("NAMES.NDX"), 2);
  for (const std::string& name : keptNames) EXPECT_EQ(fs.files.count(name), 1u) << name;
  EXPECT_EQ(fs.files.size(), std::size(keptNames));

  fs.files["lists/.LIST.ANS.100.0.tmp"] = "kept";
  EXPECT_EQ(fs.RemoveStaleTemporaries("lists/NAMES.NDX"), 1);
  EXPECT_EQ(fs.RemoveStaleTemporaries("lists/LIST.ANS"), 0);
  EXPECT_EQ(fs.files.count("lists/.LIST.ANS.100.0.tmp"), 1u);
  EXPECT_EQ(fs.counts["tidy"], 3);
}

TEST(MemoryFileSystem, CreateEmptyIfAbsentLeavesAnExistingFileAlone) {
  MemoryFileSystem fs;
  EXPECT_TRUE(fs.CreateEmptyIfAbsent("REINDEX.FLG"));
  EXPECT_EQ(fs.files.at("REINDEX.FLG"), "");
  fs.files["REINDEX.FLG"] = "kept";
  EXPECT_FALSE(fs.CreateEmptyIfAbsent("REINDEX.FLG"));
  EXPECT_EQ(fs.files.at("REINDEX.FLG"), "kept");
}

}  // namespace
}  // namespace brelk
