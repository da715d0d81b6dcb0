// The typed address grammar, read and written, with the URL forms of RFC 4248 (telnet) and the
// ssh and rlogin schemes in the same shape; and the phone-field fallback of the checks.
#include "database/address_text.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "database/host_name.h"

namespace brelk {

namespace {

struct Service {
  std::string_view name;
  std::uint16_t defaultPort;
  std::uint16_t InternetAddress::*port;
};
// In the order the shown text lists them.
constexpr Service kServices[] = {
    {"telnet", kTelnetDefaultPort, &InternetAddress::telnetPort},
    {"ssh", kSshDefaultPort, &InternetAddress::sshPort},
    {"rlogin", kRloginDefaultPort, &InternetAddress::rloginPort},
};
constexpr const Service& kTelnet = kServices[0];

const Service* FindService(std::string_view name) {
  for (const Service& s : kServices)
    if (UpperAscii(name) == UpperAscii(s.name)) return &s;
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Typed text in a message: quoted, and every byte outside printable ASCII as \xNN, so that a
// message never carries a control byte to a terminal.
std::string Quoted(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out + "\"";
}

struct PortRead {
  std::uint16_t port = 0;
  std::string problem;
};

PortRead ReadPort(std::string_view digits) {
  if (digits.empty()) return {0, "no port follows the colon"};
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {0, Quoted(digits) + " is not a port: a port is a number from 1 to 65535"};
  std::uint32_t value = 0;
  for (char c : digits) value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
  if (value == 0 || value > 65535) return {0, "port " + std::string(digits) + " is out of range: ports are 1 to 65535"};
  return {static_cast<std::uint16_t>(value), {}};
}

struct HostAndPort {
  std::string host;
  std::uint16_t port = 0;  // 0 when none was typed
  std::string problem;
};

HostAndPort ReadHostAndPort(std::string_view text) {
  std::string_view hostText = text;
  std::string_view portText;
  bool hasPort = false;
  ParsedHost host;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return {{}, 0, "the \"[\" before an IPv6 address has no \"]\" after it"};
    hostText = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return {{}, 0, "only a port, after a colon, can follow the \"]\""};
    hasPort = !rest.empty();
    if (hasPort) portText = rest.substr(1);
    if (hostText.find(':') == std::string_view::npos)
      return {{}, 0, "square brackets hold an IPv6 address only; a name or IPv4 address is written without them"};
    host = ParseIpv6Address(hostText);
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
      return {{}, 0, "an IPv6 address is written in square brackets, as [2001:db8::1]"};
    hasPort = colon != std::string_view::npos;
    if (hasPort) hostText = text.substr(0, colon), portText = text.substr(colon + 1);
    host = ParseHostName(hostText);
  }
  if (!host.problem.empty()) return {{}, 0, host.problem};
  if (!hasPort) return {host.host, 0, {}};
  const PortRead port = ReadPort(portText);
  return {host.host, port.port, port.problem};
}

TypedAddress Refused(std::string problem) { return TypedAddress{std::nullopt, std::move(problem)}; }

}  // namespace

TypedAddress ParseAddressText(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  if (words.empty()) return Refused("no address was given");

  // The host form, which may name the first service.
  std::string_view hostForm = words.front();
  const Service* named = nullptr;
  if (const std::size_t scheme = hostForm.find("://"); scheme != std::string_view::npos) {
    named = FindService(hostForm.substr(0, scheme));
    if (named == nullptr)
      return Refused(Quoted(hostForm.substr(0, scheme)) + " is not a service the list keeps: telnet, ssh or rlogin");
    hostForm.remove_prefix(scheme + 3);
    // RFC 4248 ends the URL with an optional "/"; a user name or a path has no place here.
    if (!hostForm.empty() && hostForm.back() == '/') hostForm.remove_suffix(1);
    if (hostForm.find('@') != std::string_view::npos)
      return Refused("a user name (the part before \"@\") is not part of an address");
    if (hostForm.find('/') != std::string_view::npos) return Refused("nothing but a port can follow the host");
  }
  const HostAndPort first = ReadHostAndPort(hostForm);
  if (!first.problem.empty()) return Refused(first.problem);
  InternetAddress address;
  address.host = first.host;
  if (named != nullptr || first.port != 0) {
    const Service& s = named != nullptr ? *named : kTelnet;
    address.*s.port = first.port != 0 ? first.port : s.defaultPort;
  }

  // Further services of the same host.
  for (auto word = words.begin() + 1; word != words.end(); ++word) {
    if (word->find("://") != std::string_view::npos)
      return Refused("an address names one host: further services are written as telnet, ssh or rlogin with an "
                     "optional port, as ssh:2222");
    const std::size_t colon = word->find(':');
    const Service* s = FindService(word->substr(0, colon));
    if (s == nullptr)
      return Refused(Quoted(*word) + " is not a service: after the host come telnet, ssh or rlogin, each with an "
                                     "optional port, as ssh:2222 (and a host has no blanks in it)");
    PortRead port{s->defaultPort, {}};
    if (colon != std::string_view::npos) port = ReadPort(word->substr(colon + 1));
    if (!port.problem.empty()) return Refused(port.problem);
    if (address.*s->port != 0) return Refused(std::string(s->name) + " is given twice");
    address.*s->port = port.port;
  }
  if (address.telnetPort == 0 && address.sshPort == 0 && address.rloginPort == 0)
    address.telnetPort = kTelnetDefaultPort;
  return TypedAddress{std::move(address), {}};
}

std::string AddressText(const InternetAddress& a) {
  const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  if (a.sshPort == 0 && a.rloginPort == 0)
    return a.telnetPort == 0 || a.telnetPort == kTelnetDefaultPort ? host : host + ":" + std::to_string(a.telnetPort);
  std::string out = host;
  for (const Service& s : kServices)
    if (a.*s.port != 0) out += " " + std::string(s.name) + ":" + std::to_string(a.*s.port);
  return out;
}

std::optional<InternetAddress> AddressForChecks(const BbsEntry& entry) {
  if (std::optional<InternetAddress> own = ReadInternetAddress(entry)) return own;
  for (const std::string* phone : {&entry.node1Phone, &entry.node2Phone}) {
    const std::string text = CleanField(*phone);
    // One word, and of the host forms only those that mean telnet.
    if (std::any_of(text.begin(), text.end(), IsBlank)) continue;
    TypedAddress typed = ParseAddressText(text);
    if (!typed.address || typed.address->sshPort != 0 || typed.address->rloginPort != 0) continue;
    // A dot, or the colons of IPv6: a bare word is more likely a phone number's spelling.
    if (typed.address->host.find_first_of(".:") == std::string::npos) continue;
    return typed.address;
  }
  return std::nullopt;
}

bool MayHoldAddress(codec::Bytes rec) {
  if (rec[entry::kAddressMarkerOffset] == entry::kAddressMarker) return true;
  const auto phones = rec.subspan(entry::kNode1PhoneOffset, entry::kNode1PhoneWidth + entry::kNode2PhoneWidth);
  static_assert(entry::kNode1PhoneOffset + entry::kNode1PhoneWidth == entry::kNode2PhoneOffset);
  return std::any_of(phones.begin(), phones.end(), [](std::uint8_t b) { return b == '.' || b == ':'; });
}

}  // namespace brelk
