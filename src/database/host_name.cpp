// The host rules of the BBS list: RFC 1123 host names and dotted IPv4 addresses, RFC 4291 IPv6
// addresses, and the single text each is kept as, so that the same host typed two ways is stored
// once and a stored host can be told from one written by something else.
#include "database/host_name.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/text.h"

namespace brelk {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool AllDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }

ParsedHost Refused(std::string problem) { return ParsedHost{{}, std::move(problem)}; }

// A byte as a message names it: printable ASCII quoted, anything else by its value, so a message
// never carries a control byte to the caller's terminal.
std::string ByteName(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b > 0x20 && b < 0x7F) return std::string("\"") + c + "\"";
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[b >> 4] + kHex[b & 0xF];
}

// The faults both kinds of host share; empty when there is none.
std::string BlankOrNonAscii(std::string_view text) {
  if (text.empty()) return "no host was given";
  for (char c : text) {
    if (c == ' ' || c == '\t') return "a host has no blanks in it";
    if (static_cast<unsigned char>(c) >= 0x80)
      return ByteName(c) + " is not ASCII: a name in other letters is entered in its xn-- form";
  }
  return {};
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Four decimal numbers 0 to 255 with dots between, each without a leading zero (inet_aton(3)
// would read 010 as 8); the four bytes, or nothing.
std::optional<std::array<std::uint8_t, 4>> DottedQuad(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view p = parts[i];
    if (!AllDigits(p) || p.size() > 3 || (p.size() > 1 && p[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : p) value = value * 10 + (c - '0');
    if (value > 255) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(value);
  }
  return out;
}

std::string DottedText(std::uint16_t high, std::uint16_t low) {
  return std::to_string(high >> 8) + "." + std::to_string(high & 0xFF) + "." + std::to_string(low >> 8) + "." +
         std::to_string(low & 0xFF);
}

std::string HexGroup(std::uint16_t group) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (group >> shift) & 0xF;
    if (digit != 0 || !out.empty() || shift == 0) out += kHex[digit];
  }
  return out;
}

// RFC 5952 section 4: lower case, no leading zeros, the longest run of two or more zero groups
// (the first of equal runs) as "::"; section 5: an IPv4-mapped address ends in dotted form.
std::string Rfc5952Text(const std::array<std::uint16_t, 8>& g) {
  if (std::all_of(g.begin(), g.begin() + 5, [](std::uint16_t x) { return x == 0; }) && g[5] == 0xFFFF)
    return "::ffff:" + DottedText(g[6], g[7]);
  std::size_t bestStart = 8, bestLength = 1;
  for (std::size_t i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += HexGroup(g[i]);
  }
  return out;
}

}  // namespace

ParsedHost ParseHostName(std::string_view text) {
  if (std::string problem = BlankOrNonAscii(text); !problem.empty()) return Refused(std::move(problem));
  for (char c : text)
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.')
      return Refused(ByteName(c) + " cannot be part of a host name, which holds letters, digits, hyphens and dots");
  // RFC 1035's 63-byte limit on a label lies beyond this one.
  if (text.size() > kMaxHostLength)
    return Refused("the host is " + std::to_string(text.size()) + " characters long; the list keeps hosts of up to " +
                   std::to_string(kMaxHostLength));
  const std::vector<std::string_view> labels = Split(text, '.');
  for (std::string_view label : labels) {
    if (label.empty()) return Refused("the host has an empty label: two dots together, or a dot at its start or end");
    if (label.front() == '-') return Refused("the label \"" + std::string(label) + "\" starts with a hyphen");
    if (label.back() == '-') return Refused("the label \"" + std::string(label) + "\" ends with a hyphen");
  }
  // RFC 1123 section 2.1: a name's top level is never all digits, so this is an IPv4 address.
  if (AllDigits(labels.back()) && !DottedQuad(text))
    return Refused("\"" + std::string(text) +
                   "\" ends in a number but is not an IPv4 address, which is four numbers 0 to 255 without "
                   "leading zeros, as 192.0.2.7");
  std::string host(text);
  for (char& c : host) c = LowerAscii(c);
  return ParsedHost{std::move(host), {}};
}

ParsedHost ParseIpv6Address(std::string_view text) {
  if (std::string problem = BlankOrNonAscii(text); !problem.empty()) return Refused(std::move(problem));
  if (text.find('%') != std::string_view::npos)
    return Refused("an IPv6 address is kept without a zone (the part after \"%\")");
  for (char c : text)
    if (!IsHexDigit(c) && c != ':' && c != '.')
      return Refused(ByteName(c) + " cannot be part of an IPv6 address, which holds hex digits, colons and dots");
  const std::string kShape =
      "an IPv6 address is eight groups of up to four hex digits with colons between, \"::\" standing once for a run "
      "of zero groups, as 2001:db8::1";

  // The groups before and after "::" (all of them when there is none).
  const std::size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return Refused(kShape);
  std::vector<std::uint16_t> head, tail;
  auto readGroups = [&](std::string_view part, std::vector<std::uint16_t>& out, bool last) {
    if (part.empty()) return true;
    const std::vector<std::string_view> groups = Split(part, ':');
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::string_view g = groups[i];
      // RFC 4291 section 2.2, form 3: the last 32 bits may be written as an IPv4 address.
      if (last && i + 1 == groups.size() && g.find('.') != std::string_view::npos) {
        const auto quad = DottedQuad(g);
        if (!quad) return false;
        out.push_back(static_cast<std::uint16_t>((*quad)[0] << 8 | (*quad)[1]));
        out.push_back(static_cast<std::uint16_t>((*quad)[2] << 8 | (*quad)[3]));
        continue;
      }
      if (g.empty() || g.size() > 4 || !std::all_of(g.begin(), g.end(), IsHexDigit)) return false;
      std::uint16_t value = 0;
      for (char c : g) value = static_cast<std::uint16_t>(value << 4 | (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10));
      out.push_back(value);
    }
    return true;
  };
  const std::string_view before = gap == std::string_view::npos ? text : text.substr(0, gap);
  const std::string_view after = gap == std::string_view::npos ? std::string_view() : text.substr(gap + 2);
  if (!readGroups(before, head, gap == std::string_view::npos) || !readGroups(after, tail, true))
    return Refused(kShape);
  const std::size_t given = head.size() + tail.size();
  if (gap == std::string_view::npos ? given != 8 : given > 7) return Refused(kShape);

  std::array<std::uint16_t, 8> groups{};
  std::copy(head.begin(), head.end(), groups.begin());
  std::copy(tail.begin(), tail.end(), groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return ParsedHost{Rfc5952Text(groups), {}};
}

bool IsKeptHost(std::string_view stored) {
  const ParsedHost parsed =
      stored.find(':') != std::string_view::npos ? ParseIpv6Address(stored) : ParseHostName(stored);
  return parsed.problem.empty() && parsed.host == stored;
}

}  // namespace brelk
