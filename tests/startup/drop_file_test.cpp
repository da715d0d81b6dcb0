// The drop-file reader: type detection, line splitting, each of the five layouts, names in UTF-8
// or CP437, finding the file in any letter case, and bad files (short, empty, binary, endless
// lines).
#include "startup/drop_file.h"

#include <gtest/gtest.h>

#include "platform/fake/memory_file_system.h"
#include "core/run_time_error.h"

namespace brelk {
namespace {

// Joins lines with the given line end (and one after the last).
std::string File(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + std::string(end);
  return text;
}

// A layout's lines, all "x" except the ones given.
std::vector<std::string> Lines(int count, std::initializer_list<std::pair<int, std::string>> set) {
  std::vector<std::string> lines(static_cast<std::size_t>(count), "x");
  for (const auto& [n, text] : set) lines[static_cast<std::size_t>(n - 1)] = text;
  return lines;
}

TEST(DropFileTypeOf, LaterTextWins) {
  struct Case {
    const char* path;
    DropFileType type;
  };
  const Case cases[] = {
      {"/bbs/node1/DORINFO1.DEF", DropFileType::kDorinfo},
      {"DOOR.SYS", DropFileType::kDoorSys},
      {"/bbs/SFDOORS.DAT", DropFileType::kSfDoors},
      {"CHAIN.TXT", DropFileType::kChainTxt},
      {"/bbs/DOOR32.SYS", DropFileType::kDoor32},
      {"/DORINFO/DOOR.SYS", DropFileType::kDoorSys},
      {"/CHAIN.TXT/DORINFO1.DEF", DropFileType::kChainTxt},  // the order of the tests, not of the path
      {"/bbs/door.sys", DropFileType::kNone},                 // the built name is upper case
      {"/bbs/EXITINFO.BBS", DropFileType::kNone},
      {"", DropFileType::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileTypeOf(c.path), c.type) << c.path;
}

TEST(BuildDropFilePath, JoinsPathAndNameAndNumbersDorinfo) {
  EXPECT_EQ(BuildDropFilePath("/bbs/node3/", "DORINFO#.DEF", 3), "/bbs/node3/DORINFO3.DEF");
  EXPECT_EQ(BuildDropFilePath("/bbs/node12/    ", "DORINFO#.DEF", 12), "/bbs/node12/DORINFO12.DEF");
  EXPECT_EQ(BuildDropFilePath("/bbs/node3/", "DOOR.SYS    ", 3), "/bbs/node3/DOOR.SYS");
  EXPECT_EQ(BuildDropFilePath("/bbs/node3", "DOOR.SYS", 3), "/bbs/node3DOOR.SYS");  // no separator added
  EXPECT_EQ(BuildDropFilePath(std::string(50, '\0'), std::string("CHAIN.TXT\0\0\0", 12), 1), "CHAIN.TXT");
  EXPECT_EQ(BuildDropFilePath("/b/", "DORINFO#", 0), "/b/DORINFO0.DEF");
  EXPECT_EQ(BuildDropFilePath("/b/", std::string(12, '\0'), 2), "/b/");
}

TEST(LineSplitter, LineEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\n\nb\rc", {"a", "", "b", "c"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"no end on the last line", "a\r\nlast", {"a", "last"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
      {"Ctrl-Z after the last end", "a\r\n\x1a", {"a"}},
      {"empty", "", {}},
      {"zero bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    LineSplitter s(10);
    s.Feed(c.text);
    EXPECT_EQ(s.Finish(), c.lines) << c.name;
  }
}

TEST(LineSplitter, SplitAcrossFeedsIsTheSame) {
  const std::string text = "one\r\ntwo\r\n\r\nfour\rfive\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    LineSplitter s(10);
    s.Feed(text.substr(0, cut));
    s.Feed(text.substr(cut));
    EXPECT_EQ(s.Finish(), (std::vector<std::string>{"one", "two", "", "four", "five"})) << cut;
  }
}

TEST(LineSplitter, StopsAtTheWantedLinesAndCapsLongOnes) {
  LineSplitter s(2);
  s.Feed(std::string(100000, 'x') + "\r\nb\r\nnever read\r\n");
  EXPECT_TRUE(s.Done());
  const auto lines = s.Finish();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), LineSplitter::kMaxLineLength);
  EXPECT_EQ(lines[1], "b");
}

DropFileCaller Parse(DropFileType type, const std::vector<std::string>& lines) {
  return CallerFromDropFile(type, DropFileLines(File(lines), static_cast<std::size_t>(LinesRead(type))));
}

TEST(DropFileLayouts, Dorinfo) {
  const auto d = Parse(DropFileType::kDorinfo, Lines(13, {{4, "COM2"},
                                                          {5, "2400 BAUD,N,8,1"},
                                                          {7, "MARY"},
                                                          {8, "ANN"},
                                                          {10, "2"},
                                                          {11, "50"},
                                                          {12, "45"}}));
  EXPECT_EQ(d.caller.comPort, "2");
  EXPECT_EQ(d.caller.connectRate, "2400 BAUD,N,8,1");
  EXPECT_EQ(d.caller.userName, "MARY ANN");
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_EQ(d.caller.securityLevel, "50");
  EXPECT_EQ(d.caller.minutesLeft, "45");
  EXPECT_FALSE(d.caller.rip);
  EXPECT_EQ(d.descriptor, -1);
}

TEST(DropFileLayouts, DorinfoEdgeCases) {
  // COM0 and a rate of 0: a local call.
  auto d = Parse(DropFileType::kDorinfo, Lines(12, {{4, "COM0"}, {5, "0 BAUD"}}));
  EXPECT_EQ(d.caller.comPort, "0");
  // A real port with a rate of 0 is still local.
  d = Parse(DropFileType::kDorinfo, Lines(12, {{4, "COM2"}, {5, "0"}}));
  EXPECT_EQ(d.caller.comPort, "0");
  // Graphics: above "0" in a byte comparison becomes "1", otherwise it stays as read.
  for (const auto& [line, graphics] :
       std::vector<std::pair<std::string, std::string>>{{"2", "1"}, {"0", "0"}, {"", ""}, {"00", "1"}, {"-1", "-1"}}) {
    d = Parse(DropFileType::kDorinfo, Lines(12, {{10, line}, {5, "9600"}}));
    EXPECT_EQ(d.caller.graphics, graphics) << line;
  }
  // An empty port line gives an empty port.
  d = Parse(DropFileType::kDorinfo, Lines(12, {{4, ""}, {5, "9600"}}));
  EXPECT_EQ(d.caller.comPort, "");
}

TEST(DropFileLayouts, DoorSys) {
  auto d = Parse(DropFileType::kDoorSys, Lines(52, {{1, "COM2:"},
                                                    {2, "14400"},
                                                    {10, "JOHN O'NEIL-SMITH"},
                                                    {15, "100"},
                                                    {19, "30"},
                                                    {20, "GR"}}));
  EXPECT_EQ(d.caller.comPort, "2");
  EXPECT_EQ(d.caller.connectRate, "14400");
  EXPECT_EQ(d.caller.userName, "JOHN O'NEIL-SMITH");
  EXPECT_EQ(d.caller.securityLevel, "100");
  EXPECT_EQ(d.caller.minutesLeft, "30");
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_FALSE(d.caller.rip);

  d = Parse(DropFileType::kDoorSys, Lines(20, {{1, "COM1:"}, {2, "2400"}, {20, "RIP"}}));
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_TRUE(d.caller.rip);
  for (const char* other : {"NG", "gr", "", "GR "}) {
    d = Parse(DropFileType::kDoorSys, Lines(20, {{1, "COM1:"}, {2, "2400"}, {20, other}}));
    EXPECT_EQ(d.caller.graphics, "") << other;
    EXPECT_FALSE(d.caller.rip);
  }
  d = Parse(DropFileType::kDoorSys, Lines(20, {{1, "CO"}, {2, "2400"}}));
  EXPECT_EQ(d.caller.comPort, "");
}

TEST(DropFileLayouts, SfDoors) {
  auto d = Parse(DropFileType::kSfDoors, Lines(11, {{2, "mARY ann"},
                                                    {5, "9600"},
                                                    {6, "3"},
                                                    {7, "20"},
                                                    {10, "TRUE"},
                                                    {11, "10"}}));
  EXPECT_EQ(d.caller.userName, "mARY ann");
  EXPECT_EQ(d.caller.connectRate, "9600");
  EXPECT_EQ(d.caller.comPort, "3");
  EXPECT_EQ(d.caller.minutesLeft, "20");
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_EQ(d.caller.securityLevel, "10");
  // A rate of exactly "0" names COM0, which the local-call rule then makes "0".
  d = Parse(DropFileType::kSfDoors, Lines(11, {{5, "0"}, {6, "3"}, {10, "FALSE"}}));
  EXPECT_EQ(d.caller.comPort, "0");
  EXPECT_EQ(d.caller.graphics, "");
}

TEST(DropFileLayouts, ChainTxt) {
  auto d = Parse(DropFileType::kChainTxt, Lines(30, {{2, "Sysop"},
                                                     {11, "255"},
                                                     {14, "1"},
                                                     {16, "120"},
                                                     {20, "28800"},
                                                     {21, "4"}}));
  EXPECT_EQ(d.caller.userName, "Sysop");
  EXPECT_EQ(d.caller.securityLevel, "255");
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_EQ(d.caller.minutesLeft, "2");
  EXPECT_EQ(d.caller.connectRate, "28800");
  EXPECT_EQ(d.caller.comPort, "4");
  for (const auto& [seconds, minutes] : std::vector<std::pair<std::string, std::string>>{
           {"119", "1"}, {"59", "0"}, {"89.5", "1"}, {"xyz", "0"}, {"-130", "-2"}, {"3600", "60"}}) {
    d = Parse(DropFileType::kChainTxt, Lines(30, {{16, seconds}, {20, "2400"}}));
    EXPECT_EQ(d.caller.minutesLeft, minutes) << seconds;
  }
}

TEST(DropFileLayouts, ChainTxtNeedsAllThirtyLines) {
  EXPECT_THROW(Parse(DropFileType::kChainTxt, Lines(29, {})), RunTimeError);
}

TEST(DropFileLayouts, Door32) {
  auto d = Parse(DropFileType::kDoor32, Lines(11, {{1, "2"},
                                                   {2, "7"},
                                                   {3, "38400"},
                                                   {4, "Mystic BBS"},
                                                   {5, "12"},
                                                   {6, "Mary Ann Smith"},
                                                   {7, "Harbourmaster"},
                                                   {8, "100"},
                                                   {9, "55"},
                                                   {10, "1"},
                                                   {11, "3"}}));
  EXPECT_EQ(d.caller.userName, "Harbourmaster");
  EXPECT_EQ(d.caller.securityLevel, "100");
  EXPECT_EQ(d.caller.minutesLeft, "55");
  EXPECT_EQ(d.caller.connectRate, "38400");
  EXPECT_EQ(d.caller.comPort, "2");
  EXPECT_EQ(d.caller.graphics, "1");
  EXPECT_FALSE(d.caller.rip);
  EXPECT_EQ(d.descriptor, 7);
}

TEST(DropFileLayouts, Door32EdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string user, port, graphics;
    bool rip;
    int descriptor;
    int unusableError;  // 0: the file names a usable line (or none, in a local call)
  };
  const Case cases[] = {
      {"blank alias takes the real name", Lines(11, {{1, "1"}, {2, "4"}, {3, "9600"}, {6, "Real Name"}, {7, "  "}, {10, "0"}}),
       "Real Name", "1", "0", false, 4, 0},
      {"local comm type", Lines(11, {{1, "0"}, {2, "0"}, {3, "0"}, {7, "Al"}, {10, "4"}}), "Al", "0", "1", false, -1, 0},
      {"RIP emulation", Lines(11, {{1, "2"}, {2, "9"}, {3, "38400"}, {7, "Al"}, {10, "3"}}), "Al", "2", "1", true, 9, 0},
      {"Avatar counts as ANSI", Lines(11, {{1, "2"}, {2, "9"}, {3, "1"}, {7, "Al"}, {10, "2"}}), "Al", "2", "1", false, 9, 0},
      {"unknown emulation", Lines(11, {{1, "2"}, {2, "9"}, {3, "1"}, {7, "Al"}, {10, "5"}}), "Al", "2", "0", false, 9, 0},
      // Telnet packages often write 0 as the rate; the comm type still makes the call remote.
      {"telnet with rate 0", Lines(11, {{1, "2"}, {2, "5"}, {3, "0"}, {7, "Al"}, {10, "1"}}), "Al", "2", "1", false, 5, 0},
      {"handle with blanks", Lines(11, {{1, "2"}, {2, " 12 "}, {3, "0"}, {7, "Al"}, {10, "1"}}), "Al", "2", "1", false, 12, 0},
      // A remote call whose line cannot be named stays remote, so that opening it is refused
      // rather than the caller left on a line nobody serves.
      {"no handle number", Lines(11, {{1, "2"}, {2, "socket"}, {3, "0"}, {7, "Al"}, {10, "1"}}), "Al", "2", "1", false, -1, 52},
      {"negative handle", Lines(11, {{1, "2"}, {2, "-3"}, {3, "2400"}, {7, "Al"}, {10, "1"}}), "Al", "2", "1", false, -1, 52},
      {"handle too large", Lines(11, {{1, "1"}, {2, "99999999999"}, {3, "2400"}, {7, "Al"}, {10, "1"}}), "Al", "1", "1", false,
       -1, 52},
      {"unknown comm type", Lines(11, {{1, "9"}, {2, "5"}, {3, "2400"}, {7, "Al"}, {10, "1"}}), "Al", "9", "1", false, -1, 68},
      {"garbage comm type", Lines(11, {{1, "telnet"}, {2, "5"}, {3, "2400"}, {7, "Al"}, {10, "1"}}), "Al", "0", "1", false, -1,
       0},
  };
  for (const Case& c : cases) {
    const auto d = Parse(DropFileType::kDoor32, c.lines);
    EXPECT_EQ(d.caller.userName, c.user) << c.name;
    EXPECT_EQ(d.caller.comPort, c.port) << c.name;
    EXPECT_EQ(d.caller.graphics, c.graphics) << c.name;
    EXPECT_EQ(d.caller.rip, c.rip) << c.name;
    EXPECT_EQ(d.descriptor, c.descriptor) << c.name;
    EXPECT_EQ(d.unusableError, c.unusableError) << c.name;
    EXPECT_EQ(d.unusable.empty(), c.unusableError == 0) << c.name;
  }
}

// Names in UTF-8, as a Linux BBS writes them, read into CP437 as the rest of the door keeps
// text; a line that is not UTF-8 is CP437 already.
TEST(NameText, Utf8NamesBecomeCp437) {
  struct Case {
    const char* name;
    std::string line, want;
  };
  const Case cases[] = {
      {"ASCII stays", "Mary Ann\t", "Mary Ann\t"},
      {"UTF-8 accents", "Zo\xc3\xab J\xc3\xbcrg \xc3\x85" "berg", "Zo\x89 J\x81rg \x8f" "berg"},
      {"UTF-8 punctuation", "Ann\xe2\x80\x93Marie \xe2\x80\x9c" "AM\xe2\x80\x9d O\xe2\x80\x99Neil\xe2\x80\xa6",
       "Ann-Marie \"AM\" O'Neil..."},
      {"no CP437 form", "Zo\xc3\xab \xe2\x82\xac\xf0\x9f\x98\x80", "Zo\x89 ??"},
      {"CP437", "Zo\x89 M\x81ller", "Zo\x89 M\x81ller"},
      {"CP437 line drawing that looks like a UTF-8 lead", "\xc4\xc4 Zo\xc3", "\xc4\xc4 Zo\xc3"},
      {"UTF-8 start, then a CP437 byte", "Zo\xc3\xab\x89", "Zo\xc3\xab\x89"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameText(c.line), c.want) << c.name;
}

// Each layout's name lines go through NameText, each line on its own; the other lines are read as
// they stand.
TEST(NameText, EveryLayoutsNameLines) {
  const std::string utf8 = "Zo\xc3\xab", cp437 = "Zo\x89";
  EXPECT_EQ(Parse(DropFileType::kDorinfo, Lines(12, {{5, "2400"}, {7, utf8}, {8, "M\x81ller"}})).caller.userName,
            "Zo\x89 M\x81ller");
  EXPECT_EQ(Parse(DropFileType::kDoorSys, Lines(20, {{2, "2400"}, {10, utf8}})).caller.userName, cp437);
  EXPECT_EQ(Parse(DropFileType::kSfDoors, Lines(11, {{2, utf8}})).caller.userName, cp437);
  EXPECT_EQ(Parse(DropFileType::kChainTxt, Lines(30, {{2, utf8}})).caller.userName, cp437);
  EXPECT_EQ(Parse(DropFileType::kDoor32, Lines(11, {{6, utf8}, {7, ""}})).caller.userName, cp437);
  EXPECT_EQ(Parse(DropFileType::kDoor32, Lines(11, {{6, "Real"}, {7, utf8}})).caller.userName, cp437);
}

TEST(Door32Handle, OnlyPlainDescriptorNumbers) {
  EXPECT_EQ(Door32Handle("0"), 0);
  EXPECT_EQ(Door32Handle("\t7  "), 7);
  EXPECT_EQ(Door32Handle("2147483647"), 2147483647);
  for (const char* bad : {"", "  ", "-1", "+3", "abc", "12x", "1 2", "3.0", "2147483648", "99999999999"})
    EXPECT_EQ(Door32Handle(bad), std::nullopt) << bad;
}

struct ReadingDropFiles : ::testing::Test {
  MemoryFileSystem fs;
  std::string doorSys = File(Lines(20, {{1, "COM1:"}, {2, "2400"}, {10, "MARY ANN"}}));
};

TEST_F(ReadingDropFiles, ReadsTheFileAtThePath) {
  fs.files["/bbs/node1/DOOR.SYS"] = doorSys;
  const auto d = ReadDropFile(fs, "/bbs/node1/DOOR.SYS");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caller.userName, "MARY ANN");
}

TEST_F(ReadingDropFiles, Door32AliasInUtf8OrCp437IsTheSameCaller) {
  auto door32 = [](const std::string& alias) {
    return File(Lines(11, {{1, "0"}, {2, "0"}, {3, "0"}, {6, "Zoe Real"}, {7, alias}, {10, "1"}}));
  };
  fs.files["/bbs/utf8/DOOR32.SYS"] = door32("Zo\xc3\xab");
  fs.files["/bbs/cp437/DOOR32.SYS"] = door32("Zo\x89");
  fs.files["/bbs/neither/DOOR32.SYS"] = door32("Zo\xeb");  // Latin-1: not UTF-8, so read as CP437
  const auto utf8 = ReadDropFile(fs, "/bbs/utf8/DOOR32.SYS");
  const auto cp437 = ReadDropFile(fs, "/bbs/cp437/DOOR32.SYS");
  const auto neither = ReadDropFile(fs, "/bbs/neither/DOOR32.SYS");
  ASSERT_TRUE(utf8 && cp437 && neither);
  EXPECT_EQ(utf8->caller.userName, "Zo\x89");
  EXPECT_EQ(cp437->caller.userName, "Zo\x89");
  EXPECT_EQ(neither->caller.userName, "Zo\xeb");
}

TEST_F(ReadingDropFiles, FindsTheNameInAnyLetterCase) {
  for (const char* onDisk : {"/bbs/node1/door.sys", "/bbs/node1/Door.Sys", "/bbs/node1/dOOR.sYS"}) {
    fs.files.clear();
    fs.files[onDisk] = doorSys;
    EXPECT_EQ(FindFileAnyCase(fs, "/bbs/node1/DOOR.SYS"), onDisk);
    const auto d = ReadDropFile(fs, "/bbs/node1/DOOR.SYS");
    ASSERT_TRUE(d) << onDisk;
    EXPECT_EQ(d->caller.userName, "MARY ANN");
  }
  // Only the name: the directory is taken as typed.
  fs.files.clear();
  fs.files["/BBS/node1/door.sys"] = doorSys;
  EXPECT_FALSE(ReadDropFile(fs, "/bbs/node1/DOOR.SYS"));
}

TEST_F(ReadingDropFiles, WildcardsInThePathAreTakenLiterally) {
  fs.files["/bbs/node1/DOOR.SYS"] = doorSys;
  EXPECT_FALSE(FindFileAnyCase(fs, "/bbs/node?/DOOR.SYS"));
  EXPECT_FALSE(FindFileAnyCase(fs, "/bbs/*/DOOR.SYS"));
  EXPECT_FALSE(FindFileAnyCase(fs, "/bbs/node1/DOOR.SY?"));
  fs.files["/bbs/[n]/door.sys"] = doorSys;
  EXPECT_EQ(FindFileAnyCase(fs, "/bbs/[n]/DOOR.SYS"), "/bbs/[n]/door.sys");
}

TEST_F(ReadingDropFiles, MissingFileOrUnknownTypeReadsNothing) {
  EXPECT_FALSE(ReadDropFile(fs, "/bbs/node1/DOOR.SYS"));
  fs.files["/bbs/node1/EXITINFO.BBS"] = doorSys;
  EXPECT_FALSE(ReadDropFile(fs, "/bbs/node1/EXITINFO.BBS"));
  EXPECT_FALSE(ReadDropFile(fs, "/bbs/node1/"));
}

TEST_F(ReadingDropFiles, ShortEmptyOrBinaryFilesAreErrorSixtyTwo) {
  const std::string cases[] = {
      "",
      File(Lines(19, {})),
      std::string(5000, 'x'),  // no line ends at all
      std::string("\x00\x01\x02\xff\xfe", 5),
      "\x1a" + doorSys,  // ends at once
  };
  for (const std::string& text : cases) {
    fs.files["DOOR.SYS"] = text;
    try {
      ReadDropFile(fs, "DOOR.SYS");
      FAIL() << "read a file of " << text.size() << " bytes";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd);
    }
  }
}

TEST_F(ReadingDropFiles, LastLineWithoutItsEndAndLfOnlyFilesRead) {
  std::string text = File(Lines(20, {{1, "COM1:"}, {2, "2400"}, {10, "BOB"}}), "\n");
  text.pop_back();
  fs.files["DOOR.SYS"] = text;
  const auto d = ReadDropFile(fs, "DOOR.SYS");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caller.userName, "BOB");
}

TEST_F(ReadingDropFiles, ReadsOnlyAsFarAsTheLayoutNeeds) {
  fs.files["DOOR.SYS"] = doorSys + std::string(10 * 1024 * 1024, 'z');
  ASSERT_TRUE(ReadDropFile(fs, "DOOR.SYS"));
  EXPECT_EQ(fs.counts["read"], 1);
}

TEST_F(ReadingDropFiles, VeryLongLinesDoNotStopTheRead) {
  auto lines = Lines(20, {{1, "COM1:"}, {2, "2400"}, {10, "BOB"}});
  lines[4] = std::string(200000, 'L');
  fs.files["DOOR.SYS"] = File(lines);
  const auto d = ReadDropFile(fs, "DOOR.SYS");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caller.userName, "BOB");
}

}  // namespace
}  // namespace brelk
