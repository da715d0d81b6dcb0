// Where the call exit puts the SyncTERM dialing directory, from the settings as they are stored
// (blank-padded texts, or zero bytes where never edited).
#include "browse/dialing_directory_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brelk
