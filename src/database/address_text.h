// An internet address as callers and sysops type it and as the door shows it, one grammar both
// ways, and the address the checks use for an entry: its own, or a host typed into a phone field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/bbs_entry.h"
#include "database/internet_address.h"

namespace brelk {

// The services and their ports when none is typed.
inline constexpr std::uint16_t kTelnetDefaultPort = 23;
inline constexpr std::uint16_t kSshDefaultPort = 22;
inline constexpr std::uint16_t kRloginDefaultPort = 513;

// What a typed text names: the address, or why it names none (a sentence for the caller or sysop
// naming what is wrong). Exactly one of the two is set.
struct TypedAddress {
  std::optional<InternetAddress> address;
  std::string problem;
};

// The text is one host form, then any further services of that host, with blanks between:
//   host | host:port | telnet://host[:port][/] | ssh://host[:port][/] | rlogin://host[:port][/]
//   followed by   telnet[:port] | ssh[:port] | rlogin[:port]   (each service at most once)
// e.g. "bbs.example.org telnet:23 ssh:2222". host:port is telnet, and a text that names no
// service at all is telnet on 23. An IPv6 host is written in brackets, "[2001:db8::1]:2323".
// Service names and schemes in any case; ports 1 to 65535. The check results are left at none.
TypedAddress ParseAddressText(std::string_view text);

// The address in that grammar, shortest for telnet alone ("bbs.example.org",
// "bbs.example.org:2323"), otherwise the host and each service with its port in the order
// telnet, ssh, rlogin ("bbs.example.org telnet:23 ssh:2222"). For an address with a port, as
// every stored one has, it parses back to the same host and ports.
std::string AddressText(const InternetAddress& address);

// The address the entry's checks go to: the one in its reserved bytes, else the first phone field
// (node1Phone, then node2Phone) holding a telnet address typed there in one of the forms host,
// host:port or telnet://host[:port]. A host here must have a dot or be an IP address, so a
// phone number ("555-1234", "+1 (555) 123-4567") or a bare word never counts. The entry is not
// changed.
std::optional<InternetAddress> AddressForChecks(const BbsEntry& entry);


// False for a record AddressForChecks finds no address in, told from its bytes alone: no marker
// of an address of its own, and no phone field holding the dot or colon every host it takes from
// a phone has. A list of phone numbers is scanned without decoding a record.
bool MayHoldAddress(codec::Bytes rec);

}  // namespace brelk
