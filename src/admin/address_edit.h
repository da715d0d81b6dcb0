// brelk-admin set and convert-phone-addresses: an entry's internet address changed by entryId, and
// the addresses sysops typed into phone fields moved into the entries' own, each under the data
// lock through the one write path (the record rewritten while it still holds that entry, then the
// index rebuild), so another node's kill or edit is never undone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/data_file.h"
#include "database/internet_address.h"

namespace brelk::admin {

// What `set` is asked: each part given replaces the entry's, a port of 0 stops offering that
// service; clear removes the address instead.
struct AddressChange {
  std::optional<std::string> host{};  // a name, an IPv4 address, or an IPv6 one with or without []
  std::optional<std::uint16_t> telnetPort{}, sshPort{}, rloginPort{};
  bool clear = false;
};

struct AddressEdit {
  enum class Outcome { kChanged, kUnchanged, kNoSuchEntry, kRefused };
  Outcome outcome = Outcome::kNoSuchEntry;
  std::string name;                     // the entry's, as stored, when it was found
  std::optional<InternetAddress> after; // the address it has now (none when cleared)
  std::string problem;                  // kRefused: why, as a sentence
};

// Changes the address of the entry with entryId. A new host, or a new port, clears the check
// results, which were of the address as it was; a host given alone to an entry without an address
// means telnet on 23. Refused, with nothing written: a host that is not one (host_name.h), an
// address left with no service, ports without a host for an entry that has none, and reserved
// bytes holding data that is no address (another program's; clear removes them).
AddressEdit SetEntryAddress(BbsDataFile& data, std::int16_t entryId, const AddressChange& change);

struct PhoneAddress {
  std::int16_t entryId = 0;
  std::string name;       // as stored
  std::string field;      // "node1_phone" or "node2_phone"
  std::string phoneText;  // the field as stored
  InternetAddress address;
  bool moved = false;  // false: left as it is (reserved bytes held other data, or the entry changed)
  std::string why;     // when not moved
};

// Every entry without an address of its own whose checks use one typed into a phone field gets
// that address as its own; the phone field is left as it is, since the phone index, the duplicate
// rule and older doors read it. Unless dryRun, all are written under one lock and one rebuild.
std::vector<PhoneAddress> ConvertPhoneAddresses(BbsDataFile& data, bool dryRun);

}  // namespace brelk::admin
