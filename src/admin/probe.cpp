// The probe's event loop: a fixed set of slots, each carrying one target from its lookup through
// its connects to its answer, all waited on in one poll() with the earliest deadline as its
// timeout, on the monotonic clock.
#include "admin/probe.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace brelk::admin {

namespace {

using Clock = std::chrono::steady_clock;

enum class Stage {
  kIdle,     // no target
  kLookup,   // waiting for the resolver
  kConnect,  // a non-blocking connect in progress to addresses[nextAddress - 1]
  kSend,     // connected, sending the client's opening (rlogin)
  kRead,     // connected, reading the first answer
};

struct Slot {
  Stage stage = Stage::kIdle;
  std::size_t target = 0;
  Clock::time_point started;
  Clock::time_point deadline;         // the target's one deadline
  Clock::time_point attemptDeadline;  // this address's share of it, while connecting
  Resolver::Token lookup = 0;
  std::vector<SocketAddress> addresses;
  std::size_t nextAddress = 0;
  int fd = -1;
  std::size_t sent = 0;  // bytes of the client's opening sent so far
  std::optional<AnswerReader> reader;
  std::string address;  // shown form of the address connected to
  std::optional<ProbeOutcome> failure;  // the most telling failure among the addresses tried
  int error = 0;
};

// Among several addresses' failures, a refusal says most (the host is there, the service is not),
// then a connect that ran out of time, then no route.
int FailureRank(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::kRefused: return 3;
    case ProbeOutcome::kTimedOut: return 2;
    default: return 1;
  }
}

ProbeOutcome ConnectFailure(int error) {
  if (error == ECONNREFUSED || error == ECONNRESET) return ProbeOutcome::kRefused;
  if (error == ETIMEDOUT) return ProbeOutcome::kTimedOut;
  return ProbeOutcome::kUnreachable;
}

SocketAddress WithPort(SocketAddress address, std::uint16_t port) {
  if (address.storage.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(port);
  }
  return address;
}

class ProbeRun {
 public:
  ProbeRun(const std::vector<ProbeTarget>& targets, const ProbeOptions& options)
      : targets_(targets),
        options_(options),
        results_(targets.size()),
        slots_(std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(targets.size(), 1))) {}

  ~ProbeRun() {
    for (Slot& slot : slots_) CloseSocket(slot);
  }

  std::vector<ProbeResult> Run() {
    bool wake = false;  // the resolver's descriptor was readable at the last poll
    for (;;) {
      Fill();
      if (!lookups_.empty() && (wake || NameResolver().WakeDescriptor() < 0)) TakeLookups();
      wake = false;
      if (busy_ == 0 && next_ == targets_.size()) break;
      if (busy_ < slots_.size() && next_ < targets_.size()) continue;  // lookups freed slots

      pollSet_.clear();
      pollSlot_.clear();
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Stage stage = slots_[i].stage;
        if (slots_[i].fd < 0) continue;
        const short events = stage == Stage::kRead ? POLLIN : POLLOUT;
        pollSet_.push_back(pollfd{slots_[i].fd, events, 0});
        pollSlot_.push_back(i);
      }
      const int wakeFd = lookups_.empty() ? -1 : NameResolver().WakeDescriptor();
      if (wakeFd >= 0) pollSet_.push_back(pollfd{wakeFd, POLLIN, 0});

      const int ready = poll(pollSet_.data(), pollSet_.size(), PollTimeoutMs(Clock::now()));
      if (ready > 0) {
        for (std::size_t i = 0; i < pollSlot_.size(); ++i) {
          if (pollSet_[i].revents != 0) Ready(slots_[pollSlot_[i]]);
        }
        wake = wakeFd >= 0 && pollSet_.back().revents != 0;
      }
      AtDeadlines(Clock::now());
    }
    return std::move(results_);
  }

 private:
  Resolver& NameResolver() {
    if (options_.resolver != nullptr) return *options_.resolver;
    if (!systemResolver_) systemResolver_ = MakeSystemResolver();
    return *systemResolver_;
  }

  void Fill() {
    for (Slot& slot : slots_) {
      // A target decided at once (an empty name, every address failing at once) frees its slot
      // for the next straight away.
      while (slot.stage == Stage::kIdle && next_ < targets_.size()) Begin(slot, next_++);
    }
  }

  void Begin(Slot& slot, std::size_t target) {
    ++busy_;
    slot.target = target;
    slot.started = Clock::now();
    slot.deadline = slot.started + options_.timeout;
    slot.addresses.clear();
    slot.nextAddress = 0;
    slot.sent = 0;
    slot.reader.reset();
    slot.address.clear();
    slot.failure.reset();
    slot.error = 0;
    const std::string& host = targets_[target].host;
    if (host.empty()) return Finish(slot, ProbeOutcome::kNoSuchHost);
    if (const std::optional<SocketAddress> literal = NumericAddress(host)) {
      slot.addresses.push_back(*literal);
      return TryNextAddress(slot);
    }
    slot.stage = Stage::kLookup;
    slot.lookup = NameResolver().Start(host);
    lookups_[slot.lookup] = static_cast<std::size_t>(&slot - slots_.data());
  }

  void TakeLookups() {
    for (auto& [token, lookup] : NameResolver().Collect()) {
      const auto it = lookups_.find(token);
      if (it == lookups_.end()) continue;
      Slot& slot = slots_[it->second];
      lookups_.erase(it);
      slot.stage = Stage::kConnect;  // the lookup is over; Finish must not abandon it
      if (lookup.status == Lookup::Status::kNoSuchHost) {
        Finish(slot, ProbeOutcome::kNoSuchHost);
      } else if (lookup.status != Lookup::Status::kFound || lookup.addresses.empty()) {
        Finish(slot, ProbeOutcome::kLookupFailed);
      } else {
        if (lookup.addresses.size() > kProbeAddressLimit) lookup.addresses.resize(kProbeAddressLimit);
        slot.addresses = std::move(lookup.addresses);
        TryNextAddress(slot);
      }
    }
  }

  void NoteFailure(Slot& slot, ProbeOutcome outcome, int error) {
    if (!slot.failure || FailureRank(outcome) >= FailureRank(*slot.failure)) {
      slot.failure = outcome;
      slot.error = error;
    }
  }

  void TryNextAddress(Slot& slot) {
    CloseSocket(slot);
    while (slot.nextAddress < slot.addresses.size()) {
      const std::size_t left = slot.addresses.size() - slot.nextAddress;
      const SocketAddress address = WithPort(slot.addresses[slot.nextAddress++], targets_[slot.target].port);
      slot.fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (slot.fd < 0) {
        NoteFailure(slot, ProbeOutcome::kUnreachable, errno);
        continue;
      }
      if (connect(slot.fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
        return Connected(slot);
      }
      // EINTR leaves a non-blocking connect going on, as EINPROGRESS does.
      if (errno == EINPROGRESS || errno == EINTR) {
        slot.stage = Stage::kConnect;
        const Clock::time_point now = Clock::now();
        const Clock::duration remaining = std::max(slot.deadline - now, Clock::duration{});
        slot.attemptDeadline = now + remaining / static_cast<Clock::rep>(left);
        return;
      }
      NoteFailure(slot, ConnectFailure(errno), errno);
      CloseSocket(slot);
    }
    Finish(slot, slot.failure.value_or(ProbeOutcome::kUnreachable));
  }

  void Connected(Slot& slot) {
    slot.address = ShownAddress(slot.addresses[slot.nextAddress - 1]);
    slot.reader.emplace(targets_[slot.target].service);
    if (!ClientOpening(targets_[slot.target].service).empty()) {
      slot.stage = Stage::kSend;
      return SendOpening(slot);
    }
    slot.stage = Stage::kRead;
    ReadAnswer(slot);  // the answer may be there already
  }

  void Ready(Slot& slot) {
    switch (slot.stage) {
      case Stage::kConnect: {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0) return Connected(slot);
        NoteFailure(slot, ConnectFailure(error), error);
        return TryNextAddress(slot);
      }
      case Stage::kSend: return SendOpening(slot);
      case Stage::kRead: return ReadAnswer(slot);
      default: return;
    }
  }

  void SendOpening(Slot& slot) {
    const std::string_view opening = ClientOpening(targets_[slot.target].service);
    while (slot.sent < opening.size()) {
      const std::string_view rest = opening.substr(slot.sent);
      const ssize_t n = send(slot.fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        slot.sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        return PeerFailed(slot, n < 0 ? errno : EPIPE);
      }
    }
    slot.stage = Stage::kRead;
    ReadAnswer(slot);
  }

  void ReadAnswer(Slot& slot) {
    char buffer[kAnswerReadLimit];
    for (;;) {
      const ssize_t n = recv(slot.fd, buffer, std::min(sizeof buffer, slot.reader->Room()), MSG_DONTWAIT);
      if (n > 0) {
        if (slot.reader->Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) return FinishAnswer(slot);
      } else if (n == 0) {
        return FinishAnswer(slot);  // the peer closed
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return;
      } else {
        return PeerFailed(slot, errno);
      }
    }
  }

  // A connection that failed after it was made: a reset before any byte is a refusal (a service
  // that takes connections only to drop them answers nothing); after bytes, they decide.
  void PeerFailed(Slot& slot, int error) {
    if (slot.reader->AnyBytes()) return FinishAnswer(slot);
    slot.error = error;
    Finish(slot, error == ECONNRESET || error == EPIPE ? ProbeOutcome::kRefused : ProbeOutcome::kUnreachable);
  }

  void FinishAnswer(Slot& slot) {
    Finish(slot, slot.reader->Answered() ? ProbeOutcome::kAnswered : ProbeOutcome::kSilent);
  }

  void AtDeadlines(Clock::time_point now) {
    for (Slot& slot : slots_) {
      if (slot.stage == Stage::kIdle) continue;
      if (now >= slot.deadline) {
        if (slot.stage == Stage::kLookup) {
          Finish(slot, ProbeOutcome::kLookupFailed);
        } else if (slot.stage == Stage::kConnect) {
          NoteFailure(slot, ProbeOutcome::kTimedOut, 0);
          Finish(slot, *slot.failure);
        } else {
          FinishAnswer(slot);
        }
      } else if (slot.stage == Stage::kConnect && now >= slot.attemptDeadline) {
        NoteFailure(slot, ProbeOutcome::kTimedOut, 0);
        TryNextAddress(slot);
      }
    }
  }

  int PollTimeoutMs(Clock::time_point now) const {
    Clock::time_point earliest = Clock::time_point::max();
    for (const Slot& slot : slots_) {
      if (slot.stage == Stage::kIdle) continue;
      earliest = std::min(earliest, slot.stage == Stage::kConnect ? std::min(slot.deadline, slot.attemptDeadline)
                                                                  : slot.deadline);
    }
    if (earliest <= now) return 0;
    // Rounded up, so the loop does not wake just short of a deadline and spin until it passes.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
  }

  void Finish(Slot& slot, ProbeOutcome outcome) {
    if (slot.stage == Stage::kLookup) {
      lookups_.erase(slot.lookup);
      NameResolver().Abandon(slot.lookup);
    }
    CloseSocket(slot);
    ProbeResult& result = results_[slot.target];
    result.outcome = outcome;
    result.text = slot.reader ? slot.reader->ShownText() : std::string();
    const bool connected = outcome == ProbeOutcome::kAnswered || outcome == ProbeOutcome::kSilent;
    result.address = connected ? slot.address : std::string();
    result.error = outcome == ProbeOutcome::kRefused || outcome == ProbeOutcome::kUnreachable ? slot.error : 0;
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - slot.started);
    slot.stage = Stage::kIdle;
    slot.reader.reset();
    --busy_;
    if (options_.onResult) options_.onResult(slot.target, result);
  }

  static void CloseSocket(Slot& slot) {
    if (slot.fd >= 0) close(slot.fd);
    slot.fd = -1;
  }

  const std::vector<ProbeTarget>& targets_;
  const ProbeOptions& options_;
  std::unique_ptr<Resolver> systemResolver_;
  std::vector<ProbeResult> results_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;  // the next target to start
  std::size_t busy_ = 0;  // slots not idle
  std::unordered_map<Resolver::Token, std::size_t> lookups_;  // outstanding lookup -> slot
  std::vector<pollfd> pollSet_;
  std::vector<std::size_t> pollSlot_;  // slot of each pollSet_ entry but the resolver's
};

}  // namespace

const char* OutcomeName(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::kAnswered: return "answered";
    case ProbeOutcome::kSilent: return "silent";
    case ProbeOutcome::kRefused: return "refused";
    case ProbeOutcome::kTimedOut: return "timed out";
    case ProbeOutcome::kUnreachable: return "unreachable";
    case ProbeOutcome::kNoSuchHost: return "no such host";
    case ProbeOutcome::kLookupFailed: return "lookup failed";
  }
  return "?";
}

std::vector<ProbeResult> Probe(const std::vector<ProbeTarget>& targets, const ProbeOptions& options) {
  return ProbeRun(targets, options).Run();
}

}  // namespace brelk::admin
