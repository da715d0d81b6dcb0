// syncterm.lst read as SyncTERM's reader takes it: sections and key lines in their forms, the
// connection type and port as it parses them (and what it would quietly misread refused), the
// files refused whole; the door's own list written and read back; an import's fixed texts.
#include "admin/syncterm_import.h"

#include <gtest/gtest.h>

#include "browse/dialing_directory.h"
#include "database/address_text.h"
#include "database/internet_address.h"
#include "../database/database_fixture.h"

namespace brelk::admin {
namespace {

using testing::MakeEntry;
using testing::MemoryDatabase;

// Parses a text that should hold one section. A failed expectation does not end the function, so
// an empty list gives a blank section rather than a call of front() on an empty vector.
SyncTermSection Only(const std::string& text) {
  const SyncTermList list = ReadSyncTermList(text);
  EXPECT_EQ(list.fileError, "") << text;
  EXPECT_EQ(list.sections.size(), 1u) << text;
  return list.sections.empty() ? SyncTermSection{} : list.sections.front();
}

// A section without a ConnectionType is SSH, and without a Port it gets its service's own: 22 for
// SSH, 23 for telnet, 513 for rlogin. That makes the port show which service was understood in the
// cases that give none.
TEST(SyncTermReaderTest, KeyLinesInTheirForms) {
  struct Case {
    std::string text;
    std::string host, comment;
    SyncTermService service;
    std::uint16_t port;
  };
  using S = SyncTermService;
  // Numbers follow C's prefixes: 0x8ae is 2048 + 160 + 14 = 2222, and 027 is octal, 2 * 8 + 7 =
  // 23. In the quoted comment \x41 is A and \102, octal for 66, is B. A type may be cut short
  // ("Tel") or given by number (3 is telnet, 0x5 SSH). A byte of 0xFF ends a value. After !eof
  // nothing is read, so the Telnet line there is lost and the section stays SSH on 22.
  const std::vector<Case> cases{
      {"[A]\r\n\taddress   = a.example.org \r\nPORT=2323\r\nconnectiontype=telnet\r\n", "a.example.org", "", S::kTelnet, 2323},
      // The first line of a key counts; ";" starts a comment, "#" does not; root keys are defaults.
      {"Address=root.example.org\n[A]\n;Address=c.example.org\n#Address=d.example.org\nAddress=a.example.org\n"
       "Address=b.example.org\nConnectionType=Telnet\n",
       "a.example.org", "", S::kTelnet, 23},
      // ":" with a literal: quotes and C escapes for strings, plain for the port.
      {"[A]\nAddress: \"q.example.org\" \nComment: \"say \\\"hi\\\" \\x41\\102\"\nPort: 2323\nConnectionType:Telnet\n",
       "q.example.org", "say \"hi\" AB", S::kTelnet, 2323},
      // The first of "=" and ":" separates: this is Address, with a value holding a colon.
      {"[A]\nAddress=2001:db8::1\nComment = a: b = c ; d\nConnectionType = Telnet ; trailing words\n", "2001:db8::1",
       "a: b = c ; d", S::kTelnet, 23},
      {"[A]\nAddress=a.example.org\xFFjunk\nComment=ends\xFFhere\nConnectionType=Telnet\n", "a.example.org", "ends",
       S::kTelnet, 23},
      {"[A]\nAddress=a.example.org\n!eof\nConnectionType=Telnet\n", "a.example.org", "", S::kSsh, 22},
      // What read_item makes of the connection type and the port.
      {"[A]\nAddress=h\n", "h", "", S::kSsh, 22},
      {"[A]\nAddress=h\nConnectionType=Tel\n", "h", "", S::kTelnet, 23},
      {"[A]\nAddress=h\nConnectionType=3\n", "h", "", S::kTelnet, 23},
      {"[A]\nAddress=h\nConnectionType=0x5\n", "h", "", S::kSsh, 22},
      {"[A]\nAddress=h\nConnectionType=RLoginReversed\n", "h", "", S::kRlogin, 513},
      {"[A]\nAddress=h\nConnectionType=sshna\nPort=0x8ae\n", "h", "", S::kSsh, 2222},
      {"[A]\nAddress=h\nConnectionType=RLogin\nPort=027\n", "h", "", S::kRlogin, 23},
      {"[A]\nAddress=h\nConnectionType=Telnet\nPort=2323 ; the board's\n", "h", "", S::kTelnet, 2323},
      {"[A]\nAddress=h\nConnectionType=Telnet\nBeDumb=0\n", "h", "", S::kTelnet, 23},
  };
  for (const Case& c : cases) {
    const SyncTermSection s = Only(c.text);
    // Compared with an empty vector rather than tested with empty(), so a failure prints the
    // faults themselves.
    EXPECT_EQ(s.faults, std::vector<std::string>{}) << c.text;
    EXPECT_EQ(s.host, c.host) << c.text;
    EXPECT_EQ(s.comment, c.comment) << c.text;
    EXPECT_EQ(s.service, c.service) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
  }
}

TEST(SyncTermReaderTest, SectionLines) {
  // Seven lines give five sections. Blanks outside the brackets are ignored, and the last bracket
  // on the line closes the name, which is how "a]b" comes about. Text after the closing bracket
  // means the line is no header.
  const SyncTermList list = ReadSyncTermList(
      "  [ Padded ]  \n"
      "[Not a section] trailing\n"  // skipped: the keys below are still Padded's
      "Address=p.example.org\n"
      "[a]b]\n"
      "[" + std::string(40, 'L') + "]\n"
      "[ padded ]\n"
      "[]\n");
  ASSERT_EQ(list.sections.size(), 5u);
  EXPECT_EQ(list.sections[0].name, " Padded ");  // SyncTERM keeps what is between the brackets
  EXPECT_EQ(list.sections[0].host, "p.example.org");
  EXPECT_EQ(list.sections[1].name, "a]b");
  // A name of 40 characters is cut to 30, without a fault being checked here.
  EXPECT_EQ(list.sections[2].name, std::string(30, 'L'));
  // Lines count from 1 and include the skipped ones. The repeated name is found regardless of
  // letter case, and its section stays in the list carrying a fault, so a caller can report it.
  EXPECT_EQ(list.sections[3].line, 6u);
  EXPECT_EQ(list.sections[3].faults.front(), "its name is that of the section of line 1, the only one SyncTERM reads");
  EXPECT_EQ(list.sections[4].faults.front(), "the section has no name");
}

TEST(SyncTermReaderTest, WhatSyncTermWouldMisreadIsAFault) {
  struct Case {
    std::string keys;
    std::string fault;
  };
  // A full name wins over a shorter one it begins with: TelnetS is not taken for Telnet.
  // BeDumb=yes turns a telnet entry into Raw, where BeDumb=0 above left it alone, and the number
  // 99 ends up as MQTT. Port 65559 would wrap to 65559 - 65536 = 23. A tab is code 9 and so a
  // control byte inside a comment, though it may stand before a key.
  const std::vector<Case> cases{
      {"ConnectionType=Foo", "ConnectionType \"Foo\" is not one SyncTERM knows"},
      {"ConnectionType=TelnetS", "ConnectionType TelnetS is not a service the list keeps (telnet, SSH or rlogin)"},
      {"ConnectionType=Telnet\nBeDumb=yes", "ConnectionType Raw is not a service the list keeps (telnet, SSH or rlogin)"},
      {"ConnectionType=99", "ConnectionType MQTT is not a service the list keeps (telnet, SSH or rlogin)"},
      {"Port=0", "Port \"0\" is not a port from 1 to 65535"},
      {"Port=65559", "Port \"65559\" is not a port from 1 to 65535"},  // SyncTERM: 23
      {"Port=yes", "Port \"yes\" is not a port from 1 to 65535"},      // SyncTERM: 1
      {"Port=23abc", "Port \"23abc\" is not a port from 1 to 65535"},
      {"Port=telnet", "Port \"telnet\" is not a port from 1 to 65535"},
      {"Comment=tab\there", "its Comment holds control bytes (codes 1 to 31 and 127)"},
  };
  for (const Case& c : cases) {
    // The address is given in each case, so the line under test is the one thing that can be at
    // fault. Only also checks that such a fault does not refuse the whole file.
    const SyncTermSection s = Only("[A]\nAddress=a.example.org\n" + c.keys + "\n");
    EXPECT_EQ(s.faults, std::vector<std::string>{c.fault}) << c.keys;
  }
  // The name holds ESC (27) and BEL (7) with a bracket between them. Since the last bracket closes
  // the name, both bytes belong to it.
  EXPECT_EQ(Only("[\x1b]2;x\x07]\nAddress=a.example.org\n").faults,
            std::vector<std::string>{"its name holds control bytes (codes 1 to 31 and 127)"});
}

TEST(SyncTermReaderTest, FilesRefusedWhole) {
  struct Case {
    std::string text;
    std::string fileError;
  };
  const std::string longest(kSyncTermLineMax - 1, 'x');  // with its LF, as long as SyncTERM reads
  // "Comment=" is 8 bytes, so dropping 8 from the filler gives 2046 bytes and a LF, 2047 in all,
  // which is allowed. Dropping 7 gives 2048. A CR counts as well, so the first length is refused
  // with CR LF. The zero byte case passes its length, 16, because the string would otherwise end
  // at the zero. !INCLUDE is recognized in capitals too.
  const std::vector<Case> cases{
      {"[A]\nComment=" + longest.substr(8) + "\n", ""},
      {"[A]\nComment=" + longest.substr(7) + "\n", "line 2 is 2048 bytes long; SyncTERM reads lines of at most 2047 bytes"},
      {"[A]\r\nComment=" + longest.substr(8) + "\r\n", "line 2 is 2048 bytes long; SyncTERM reads lines of at most 2047 bytes"},
      {std::string("[A]\nAddress=a\0b\n", 16), "line 2 holds a zero byte: this is not a text file"},
      {"; list\n!INCLUDE other.lst\n", "line 2 is an !include directive, which would read other files into the list"},
  };
  for (const Case& c : cases) {
    const SyncTermList list = ReadSyncTermList(c.text);
    EXPECT_EQ(list.fileError, c.fileError);
    // A refused file yields no sections at all, not even those read before the bad line, so a
    // caller cannot import half of it.
    EXPECT_EQ(list.sections.empty(), !c.fileError.empty());
  }
  // Blank lines make no section, however many there are.
  EXPECT_EQ(ReadSyncTermList(std::string(5000, '\n')).sections.size(), 0u);
}

TEST(SyncTermReaderTest, TheDoorsOwnListReadsBackAsWritten) {
  struct Given {
    std::string name, address, comment;
  };
  // Chosen for what the format could damage: separators and semicolons in a comment, names
  // differing only in case, brackets and high bytes in a name, backslashes that look like escapes,
  // and texts at or past their length limits.
  const std::vector<Given> given{
      {"Quay BBS", "bbs.example.org telnet:2323 ssh:22", "Files; doors # and = FidoNet: yes"},
      {"quay bbs", "quay.example.net", ""},
      {"Caf\x82 M\x81nchen [\xC9\xCD\xBB]", "ssh://[2001:db8::6]:2222", "  ; leading and \"quoted\"  "},
      {"Rlogin", "rlogin://192.0.2.5:1513", "\\ back\\slash \\x41"},
      {std::string(40, 'W'), "w.example.org:23", std::string(60, 'c')},
  };
  std::vector<BbsEntry> entries;
  for (const Given& g : given) {
    // The size before the push numbers each entry: the first gets 555-1000 and id 1, the second
    // 555-1001 and id 2.
    BbsEntry e = MakeEntry(g.name, "555-" + std::to_string(1000 + entries.size()), 35000, 2400,
                           static_cast<std::int16_t>(entries.size() + 1));
    e.comment1 = g.comment;
    EXPECT_TRUE(SetInternetAddress(e, *ParseAddressText(g.address).address));
    entries.push_back(e);
  }
  const SyncTermList list = ReadSyncTermList(SyncTermListBytes(entries));
  ASSERT_EQ(list.fileError, "");
  // An assertion that stops the test, because the loop below indexes the sections by the positions
  // of the given entries.
  ASSERT_EQ(list.sections.size(), given.size());
  // "quay bbs" equals "Quay BBS" when case is ignored, and a reader would see only the first, so
  // the writer adds " (2)". The 40 W's come back as 30.
  const std::vector<std::string> names{"Quay BBS", "quay bbs (2)", given[2].name, "Rlogin", std::string(30, 'W')};
  // Blanks at both ends of a comment are lost. Quotes, semicolons and backslashes inside it are
  // not, and \x41 stays four characters instead of turning into A.
  const std::vector<std::string> comments{given[0].comment, "", "; leading and \"quoted\"", given[3].comment,
                                          given[4].comment};
  for (std::size_t i = 0; i < given.size(); ++i) {
    const SyncTermSection& s = list.sections[i];
    const InternetAddress a = *ReadInternetAddress(entries[i]);
    EXPECT_EQ(s.faults, std::vector<std::string>{}) << i;
    EXPECT_EQ(s.name, names[i]);
    EXPECT_EQ(s.comment, comments[i]);
    EXPECT_EQ(s.host, a.host);
    // A port of 0 means the entry has no such service. A section holds one service, so the first
    // of telnet, SSH and rlogin is expected: Quay BBS has 2323 and 22, and 2323 is written.
    const std::uint16_t port = a.telnetPort ? a.telnetPort : a.sshPort ? a.sshPort : a.rloginPort;
    EXPECT_EQ(s.port, port) << i;
  }
  EXPECT_EQ(list.sections[0].service, SyncTermService::kTelnet);  // telnet before SSH
  EXPECT_EQ(list.sections[2].service, SyncTermService::kSsh);
  EXPECT_EQ(list.sections[3].service, SyncTermService::kRlogin);
}

TEST(SyncTermImportTest, SectionsGetTheFixedTextsUnlessDefaultsSayOtherwise) {
  MemoryDatabase db;
  // This entry's address is in its phone field, so the duplicate below has to be found by
  // comparing host and port with that text.
  db.Store({MakeEntry("Old", "bbs.example.org:2323", 35000, 2400, 1)});  // its address typed as a phone
  ImportRules rules{.enteredBy = "Sysop", .today = 35000};
  // A default given for a column takes the place of the import's fixed text. Location and software
  // get none here and keep theirs.
  rules.columnDefaults.push_back({FindColumn("sysop"), "Ann"});
  const ImportResult result = ImportSyncTermList(db.data,
                                                 "[New]\nAddress=new.example.org\nConnectionType=SSH\nComment=Hello\n"
                                                 "[Same]\nAddress=bbs.example.org\nPort=2323\nConnectionType=Telnet\n"
                                                 "[Nothing]\nComment=no address\n",
                                                 rules, false);
  EXPECT_EQ(result.added, 1u);
  ASSERT_EQ(result.refused.size(), 2u);
  EXPECT_EQ(result.refused[0].line, 5u);
  EXPECT_EQ(result.refused[0].reason, "phone number bbs.example.org:2323 is already in the list");
  EXPECT_EQ(result.refused[1].reason, "host or node1_phone is required and blank");
  // The one accepted section is added behind the stored entry, as record 2.
  const BbsEntry e = db.data.ReadEntryKeepingLabel(2);
  EXPECT_EQ(VisibleText(e.bbsName), "New");
  EXPECT_EQ(VisibleText(e.location), kSyncTermLocation);
  EXPECT_EQ(VisibleText(e.sysop), "Ann");
  EXPECT_EQ(VisibleText(e.software), kSyncTermSoftware);
  EXPECT_EQ(e.maxBaud, 0);
  EXPECT_EQ(VisibleText(e.node1Phone), "ssh://new.example.or");  // cut to the field
  EXPECT_EQ(VisibleText(e.comment1), "Hello");
  const InternetAddress a = *ReadInternetAddress(e);
  // The section names no port, so 22 comes from its SSH type, and the telnet port stays 0.
  EXPECT_EQ(std::tie(a.host, a.sshPort, a.telnetPort), std::make_tuple(std::string("new.example.org"), 22, 0));
}

}  // namespace
}  // namespace brelk::admin
