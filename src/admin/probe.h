// brelk-admin probe's engine: whether each listed BBS still answers on its telnet, SSH or rlogin
// port, many at once in one poll() loop over non-blocking sockets, each target within one
// deadline of its own, never logging in and sending nothing a first answer does not need.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "admin/probe_answer.h"
#include "admin/probe_resolver.h"

namespace brelk::admin {

struct ProbeTarget {
  std::string host;  // a name, or an IP literal (used as it is, without the resolver)
  std::uint16_t port = 0;
  ProbeService service = ProbeService::kTelnet;
};

enum class ProbeOutcome {
  kAnswered,     // the service's first answer came (see AnswerReader::Answered)
  kSilent,       // connected, but no answer of the service before the deadline or the peer's
                 // close; for SSH, bytes without an identification line (within the read limit)
                 // are no answer, and text shows what came instead
  kRefused,      // ECONNREFUSED, or the connection reset before any byte came
  kTimedOut,     // no connection within the timeout
  kUnreachable,  // every address failed at once, none refused or timed out: no route
                 // (ENETUNREACH, EHOSTUNREACH), a local firewall (EACCES, EPERM), no socket to
                 // try with; or a connection made failed with such an error before any byte
  kNoSuchHost,   // the resolver says the name has no address (or the name is empty)
  kLookupFailed, // the resolver failed, or had not answered by the deadline
};

// "answered", "silent", "refused", "timed out", "unreachable", "no such host", "lookup failed".
const char* OutcomeName(ProbeOutcome outcome);

struct ProbeResult {
  ProbeOutcome outcome = ProbeOutcome::kTimedOut;
  // What the peer sent, for display (ShownAnswer's rules: printable ASCII, at most
  // kShownAnswerLimit characters): the SSH identification line; for telnet and rlogin what came
  // with the first read, which decides (nothing shows of a server whose first bytes are only
  // option negotiation or rlogin's zero byte); for a silent peer whatever else it sent.
  std::string text;
  // The numeric address that answered or stayed silent; empty for every other outcome (a
  // connection reset at once may look made or refused, depending on when it is looked at).
  std::string address;
  // errno behind kRefused or kUnreachable: of the most telling failure among the addresses tried
  // (a refusal before a lack of route), the latest of its kind.
  int error = 0;
  std::chrono::milliseconds elapsed{0};  // from the target's start to its verdict
};

struct ProbeOptions {
  // One deadline per target, from the moment it starts, covering the lookup, every address's
  // connect and the wait for the answer.
  std::chrono::milliseconds timeout{5000};
  // Targets in flight at once (at least 1). Each holds one socket at a time, so the process needs
  // jobs descriptors besides its own.
  std::size_t jobs = 32;
  // Looks up names; null for the system's resolver.
  Resolver* resolver = nullptr;
  // Called with each target's index and result as its verdict comes, in the order they come.
  std::function<void(std::size_t, const ProbeResult&)> onResult;
};

inline constexpr std::size_t kProbeAddressLimit = 8;

// One result per target, in the targets' order. The run takes about timeout times
// ceil(targets / jobs) at the most, whatever the peers and the resolver do. A name with several
// addresses is tried address by address (at most kProbeAddressLimit of them), each connect given
// an equal share of what is left of the target's deadline; the first connection made is the
// target's answer, and the answer is waited for until the deadline itself.
std::vector<ProbeResult> Probe(const std::vector<ProbeTarget>& targets, const ProbeOptions& options);

}  // namespace brelk::admin
