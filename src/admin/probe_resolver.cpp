// IP literals, the numeric form of an address, and the getaddrinfo_a resolver: one heap request
// per lookup, owned by the resolver until it is abandoned and by glibc's notice after that.
#include "admin/probe_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace brelk::admin {

namespace {

template <class Address>
SocketAddress Stored(const Address& address) {
  SocketAddress out;
  std::memcpy(&out.storage, &address, sizeof address);
  out.length = sizeof address;
  return out;
}

bool SameAddress(const SocketAddress& a, const SocketAddress& b) {
  return a.length == b.length && std::memcmp(&a.storage, &b.storage, a.length) == 0;
}

// One getaddrinfo_a lookup. The completion notice runs on a thread of glibc's; the mutex orders
// it against Collect and Abandon on the loop's thread. Once abandoned, the request belongs to the
// notice, which frees it: the loop has forgotten it, and the resolver may be gone.
struct GaiRequest {
  std::mutex mutex;
  bool finished = false;  // the notice has come
  bool abandoned = false;
  int wakeFd = -1;  // the resolver's eventfd, written only while not abandoned
  std::string name;
  addrinfo hints{};
  gaicb block{};

  ~GaiRequest() { freeaddrinfo(block.ar_result); }
};

void OnLookupFinished(sigval value) {
  auto* request = static_cast<GaiRequest*>(value.sival_ptr);
  std::unique_lock lock(request->mutex);
  if (request->abandoned) {
    lock.unlock();
    delete request;
    return;
  }
  request->finished = true;
  const std::uint64_t one = 1;
  // A full eventfd counter (it cannot fill from this) or an error only loses a wake-up; the
  // loop's next look at its lookups still sees this one finished.
  [[maybe_unused]] const ssize_t written = write(request->wakeFd, &one, sizeof one);
}

Lookup LookupOf(GaiRequest& request) {
  Lookup lookup;
  const int status = gai_error(&request.block);
  if (status == EAI_NONAME || status == EAI_NODATA || status == EAI_ADDRFAMILY) {
    lookup.status = Lookup::Status::kNoSuchHost;
    return lookup;
  }
  if (status != 0) return lookup;  // kFailed: EAI_AGAIN (no name server answered), EAI_MEMORY, ...
  for (const addrinfo* ai = request.block.ar_result; ai != nullptr; ai = ai->ai_next) {
    if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
    address.length = ai->ai_addrlen;
    bool seen = false;
    for (const SocketAddress& earlier : lookup.addresses) seen = seen || SameAddress(earlier, address);
    if (!seen) lookup.addresses.push_back(address);
  }
  lookup.status = lookup.addresses.empty() ? Lookup::Status::kNoSuchHost : Lookup::Status::kFound;
  return lookup;
}

class GaiResolver final : public Resolver {
 public:
  GaiResolver() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~GaiResolver() override {
    while (!pending_.empty()) Abandon(pending_.begin()->first);
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  Token Start(const std::string& host) override {
    const Token token = nextToken_++;
    if (wakeFd_ < 0) {
      failedAtStart_.push_back(token);
      return token;
    }
    auto* request = new GaiRequest;
    request->wakeFd = wakeFd_;
    request->name = host;
    // Stream sockets only, so each address comes once rather than once per socket type. No
    // AI_ADDRCONFIG: on a host whose only configured addresses are loopback it hides every
    // address, and an address family the host cannot reach fails at connect, where the next
    // address is tried.
    request->hints.ai_family = AF_UNSPEC;
    request->hints.ai_socktype = SOCK_STREAM;
    request->block.ar_name = request->name.c_str();
    request->block.ar_request = &request->hints;
    sigevent notice{};
    notice.sigev_notify = SIGEV_THREAD;
    notice.sigev_notify_function = OnLookupFinished;
    notice.sigev_value.sival_ptr = request;
    gaicb* list[] = {&request->block};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, &notice) != 0) {
      // Not queued. glibc may still send the notice (it does when nothing was queued), so the
      // request is left to it, as an abandoned one.
      std::lock_guard lock(request->mutex);
      request->abandoned = true;
      failedAtStart_.push_back(token);
      return token;
    }
    pending_.emplace(token, request);
    return token;
  }

  int WakeDescriptor() const override { return wakeFd_; }

  std::vector<std::pair<Token, Lookup>> Collect() override {
    std::vector<std::pair<Token, Lookup>> done;
    for (const Token token : failedAtStart_) done.emplace_back(token, Lookup{});
    failedAtStart_.clear();
    std::uint64_t count;
    [[maybe_unused]] const ssize_t drained = read(wakeFd_, &count, sizeof count);
    for (auto it = pending_.begin(); it != pending_.end();) {
      GaiRequest* request = it->second;
      bool finished;
      {
        std::lock_guard lock(request->mutex);
        finished = request->finished;
      }
      if (!finished) {
        ++it;
        continue;
      }
      done.emplace_back(it->first, LookupOf(*request));
      delete request;
      it = pending_.erase(it);
    }
    return done;
  }

  void Abandon(Token token) override {
    const auto it = pending_.find(token);
    if (it == pending_.end()) return;
    GaiRequest* request = it->second;
    pending_.erase(it);
    std::unique_lock lock(request->mutex);
    // EAI_CANCELED: taken off glibc's queue before it began, and no notice follows. Otherwise it
    // is running, or finished with its notice on the way, and the notice frees it.
    if (request->finished || gai_cancel(&request->block) == EAI_CANCELED) {
      lock.unlock();
      delete request;
      return;
    }
    request->abandoned = true;
  }

 private:
  int wakeFd_;
  Token nextToken_ = 1;
  std::unordered_map<Token, GaiRequest*> pending_;
  std::vector<Token> failedAtStart_;
};

}  // namespace

std::string ShownAddress(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  const auto* storage = &address.storage;
  if (storage->ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage)->sin_addr, text, sizeof text);
  } else if (storage->ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::optional<SocketAddress> NumericAddress(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string text(host);
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return Stored(v4);
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return Stored(v6);
  }
  return std::nullopt;
}

std::unique_ptr<Resolver> MakeSystemResolver() { return std::make_unique<GaiResolver>(); }

}  // namespace brelk::admin
