// syncterm.lst as written: a small list byte for byte, the names made unique the way SyncTERM
// compares them and cut to what it keeps, the texts cleaned of the bytes its reader would take
// otherwise, and the service and port chosen for each address.
#include "browse/dialing_directory.h"

#include <gtest/gtest.h>

#include "database/address_text.h"
#include "database/internet_address.h"
#include "../database/database_fixture.h"

namespace brelk {
namespace {

using testing::MakeEntry;

BbsEntry Addressed(std::string name, std::string address, std::int16_t id = 1) {
  BbsEntry e = MakeEntry(std::move(name), "555-" + std::to_string(1000 + id), 35000, 2400, id);
  const TypedAddress typed = ParseAddressText(address);
  EXPECT_TRUE(typed.address) << address;
  if (typed.address) {
    EXPECT_TRUE(SetInternetAddress(e, *typed.address));
  }
  return e;
}

// The section names of a written list, in order.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; (at = list.find('[', at)) != std::string::npos; ++at)
    if (at == 0 || list[at - 1] == '\n') names.push_back(list.substr(at + 1, list.find("]\n", at) - at - 1));
  return names;
}

TEST(DialingDirectoryTest, ASmallListByteForByte) {
  BbsEntry quay = Addressed("Quay BBS", "bbs.example.org telnet:2323 ssh:22", 1);
  quay.comment1 = "   ";
  quay.comment2 = "Files; doors # and = FidoNet: yes";
  BbsEntry typed = MakeEntry("Typed Phone", "tel.example.net:2323", 35000, 2400, 2);
  BbsEntry none = MakeEntry("No Address", "555-0300", 35000, 2400, 3);
  const std::vector<BbsEntry> entries{quay, none, typed, Addressed("Six", "ssh://[2001:db8::6]:2222", 4),
                                      Addressed("Rlogin", "rlogin://192.0.2.5", 5)};
  EXPECT_EQ(SyncTermListBytes(entries),
            "[Quay BBS]\n"
            "\tAddress        =bbs.example.org\n"
            "\tPort           =2323\n"
            "\tConnectionType =Telnet\n"
            "\tComment        =Files; doors # and = FidoNet: yes\n"
            "\n"
            "[Typed Phone]\n"
            "\tAddress        =tel.example.net\n"
            "\tPort           =2323\n"
            "\tConnectionType =Telnet\n"
            "\n"
            "[Six]\n"
            "\tAddress        =2001:db8::6\n"
            "\tPort           =2222\n"
            "\tConnectionType =SSH\n"
            "\n"
            "[Rlogin]\n"
            "\tAddress        =192.0.2.5\n"
            "\tPort           =513\n"
            "\tConnectionType =RLogin\n");
  EXPECT_EQ(SyncTermListBytes({}), "");
}

TEST(DialingDirectoryTest, NamesAreUniqueWhateverTheCaseAndFitThirtyBytes) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> written;
  };
  const std::string forty(40, 'N');
  const std::vector<Case> cases{
      {{"Owl", "OWL", "owl"}, {"Owl", "OWL (2)", "owl (3)"}},
      // A suffix never takes a name another entry has, before or after it.
      {{"Owl", "OWL", "Owl (2)"}, {"Owl", "OWL (3)", "Owl (2)"}},
      {{"Owl (2)", "Owl", "owl"}, {"Owl (2)", "Owl", "owl (3)"}},
      {{"syncterm-system-cache"}, {"syncterm-system-cache (2)"}},
      // Cut to 30, then to 26 for a suffix, blanks at the cut dropped.
      {{forty, forty}, {std::string(30, 'N'), std::string(26, 'N') + " (2)"}},
      {{"A Board With A Long Name Here x", "A Board With A Long Name Here y"},
       {"A Board With A Long Name Here", "A Board With A Long Name H (2)"}},
      {{"  padded  ", "", std::string(5, '\0')}, {"padded", "Entry 2", "Entry 3"}},
  };
  for (const Case& c : cases) {
    std::vector<BbsEntry> entries;
    for (const std::string& name : c.names)
      entries.push_back(Addressed(name, "h" + std::to_string(entries.size()) + ".example.org",
                                  static_cast<std::int16_t>(entries.size() + 1)));
    EXPECT_EQ(Names(SyncTermListBytes(entries)), c.written) << c.names.front();
  }
}

TEST(DialingDirectoryTest, TextsCarryOnlyWhatTheReaderTakesAsMeant) {
  struct Case {
    std::string stored, written;
  };
  const std::vector<Case> cases{
      {"Caf\x82 M\x81nchen \xC9\xCD\xBB", "Caf\x82 M\x81nchen \xC9\xCD\xBB"},  // CP437, as SyncTERM shows it
      {"bell\x07 esc\x1b[2J del\x7F", "bell? esc?[2J del?"},              // as the door shows them
      {std::string("zero\0byte", 9), "zero byte"},
      {"ends\xFF here\xFF", "ends  here"},  // 0xFF would end the value
      {"  [x] = y; #z  ", "[x] = y; #z"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncTermText(c.stored), c.written) << c.stored;
  // A "|" in a name would let SyncTERM's edit of one entry reach another's section.
  EXPECT_EQ(Names(SyncTermListBytes(std::vector{Addressed("Pipes | Bars", "p.example.org")})),
            std::vector<std::string>{"Pipes \xB3 Bars"});
}

TEST(DialingDirectoryTest, AnAddressSealedToAnotherIdIsNone) {
  BbsEntry moved = Addressed("Moved", "m.example.org", 7);
  moved.entryId = 8;  // the bytes of entry 7 kept in another entry's record
  EXPECT_EQ(SyncTermListBytes(std::vector{moved}), "");
}

}  // namespace
}  // namespace brelk
