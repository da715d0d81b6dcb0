// What counts as an internet host in the BBS list, and the one text each is kept as: an ASCII host
// name (RFC 1123 section 2.1, a name in other letters in its xn-- form), a dotted IPv4 address, or
// an IPv6 address (RFC 4291 section 2.2, kept in the form of RFC 5952).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brelk {

// The longest host the list keeps: the entry's reserved bytes leave room for no more. Every IPv6
// address fits, since none is longer than 39 characters in the RFC 5952 form.
inline constexpr std::size_t kMaxHostLength = 39;

// A host as the list keeps it, or why the text is none: exactly one of the two is empty. The
// problem is a sentence for the caller or the sysop, naming what is wrong.
struct ParsedHost {
  std::string host;
  std::string problem;
};

// A host name or a dotted IPv4 address, as typed: the name is kept in lower case. A name whose
// last label is all digits is taken for an IPv4 address (no top-level domain is all digits) and
// must be one: four numbers 0 to 255, without leading zeros, which some resolvers read as octal.
// Refused as too long rather than cut, so a kept host always names what was typed.
ParsedHost ParseHostName(std::string_view text);
// An IPv6 address without its square brackets, in any form RFC 4291 allows (no zone after "%");
// kept lower case, zeros compressed as RFC 5952 says, an IPv4-mapped address with its last 32
// bits dotted.
ParsedHost ParseIpv6Address(std::string_view text);

// True when stored is a host exactly as one of the two above keeps it.
bool IsKeptHost(std::string_view stored);

}  // namespace brelk
