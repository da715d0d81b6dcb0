// Host names to addresses for the probe, without ever waiting: the Resolver interface the probe's
// event loop drives, IP literals read at once, and the system's resolver on glibc's
// getaddrinfo_a, whose lookups that outlive their deadline are given up, never waited for.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk::admin {

// An IPv4 or IPv6 address; the port is set by whoever connects.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The address in numeric form, without a port: "192.0.2.7", "2001:db8::1".
std::string ShownAddress(const SocketAddress& address);
// A host given as an IP literal (dotted IPv4, IPv6, or IPv6 in brackets), read without a resolver.
std::optional<SocketAddress> NumericAddress(std::string_view host);

struct Lookup {
  enum class Status {
    kFound,       // addresses holds at least one address
    kNoSuchHost,  // the resolver says the name has no address
    kFailed,      // the resolver could not say (no name server answered, out of resources)
  };
  Status status = Status::kFailed;
  std::vector<SocketAddress> addresses;  // in the resolver's order of preference
};

// Lookups started and collected by one event loop. Nothing here may block: a lookup's answer is
// collected once it is there, and a lookup that has not answered by its deadline is abandoned.
class Resolver {
 public:
  using Token = std::uint64_t;

  virtual ~Resolver() = default;
  virtual Token Start(const std::string& host) = 0;
  // A descriptor that is readable while Collect has answers to give, for the loop's poll(); -1
  // for a resolver whose answers are all ready by the time Start returns.
  virtual int WakeDescriptor() const = 0;
  // The lookups that have finished since the last call.
  virtual std::vector<std::pair<Token, Lookup>> Collect() = 0;
  // The answer is no longer wanted and is never collected.
  virtual void Abandon(Token token) = 0;
};

// The system's resolver (NSS: /etc/hosts, DNS as nsswitch.conf says) through getaddrinfo_a, each
// lookup run by glibc's own threads and reported through an eventfd. A lookup abandoned while it
// still runs cannot be stopped (gai_cancel only takes back lookups that have not begun), so its
// memory is freed by glibc's completion notice whenever that comes, and nothing waits for it.
// glibc runs a bounded number of lookups at once (20 in glibc 2.36) and queues the rest, so with
// many names that hang, later lookups wait in that queue, each within its own target's deadline.
std::unique_ptr<Resolver> MakeSystemResolver();

}  // namespace brelk::admin
