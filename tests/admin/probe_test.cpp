// The probe against peers on loopback addresses served by threads of this test (banners, telnet
// negotiation, silence, refusals, resets, trickles, floods, SSH and rlogin servers, a full
// backlog), names through a fake resolver, and the system resolver on numeric names only.
#include "admin/probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peers.h"

namespace brelk::admin {
namespace {

using namespace loopback;
using namespace std::chrono_literals;
using namespace std::string_literals;

void Resets(int fd, std::string&) {
  const linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);  // close() now sends RST
}

// A dot every 200 ms until the client closes.
void Trickles(int fd, std::string& heard) {
  for (;;) {
    SendAll(fd, ".");
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) != 0) break;
  }
  HearUntilClosed(fd, heard);
}

// Megabytes of lines with no SSH identification, as fast as the client takes them.
void Floods(int fd, std::string&) {
  std::string chunk;
  while (chunk.size() < 65536) chunk += "FLOOD\r\n";
  for (int i = 0; i < 64; ++i) {
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
  }
}

// An rlogin server (RFC 1282) that answers only once it has read the client's zero byte and its
// three zero-terminated fields.
void RloginServer(int fd, std::string& heard) {
  char b;
  while (std::count(heard.begin(), heard.end(), '\0') < 4 && recv(fd, &b, 1, 0) == 1) heard += b;
  SendAll(fd, "\0rlogin ok\r\n"s);
  HearUntilClosed(fd, heard);
}

// A listener whose accept queue is full and never served: the kernel drops further SYNs, so a
// connect to it stays unanswered however long it waits.
class FullBacklog {
 public:
  explicit FullBacklog(const char* ip = "127.0.0.1", std::uint16_t port = 0) : fd_(BoundSocket(ip, port)) {
    listen(fd_, 0);
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(filler_, reinterpret_cast<const sockaddr*>(&addr), length) != 0) ADD_FAILURE() << "filler";
  }
  ~FullBacklog() {
    close(filler_);
    close(fd_);
  }
  std::uint16_t port() const { return PortOf(fd_); }

 private:
  int fd_;
  int filler_ = -1;
};


using TextCheck = std::function<bool(const std::string&)>;
TextCheck Is(std::string expected) {
  return [expected](const std::string& text) { return text == expected; };
}
TextCheck StartsWith(std::string prefix) {
  return [prefix](const std::string& text) { return text.starts_with(prefix); };
}
// A trickle's dots: how many came by the verdict depends on the machine's speed.
bool Dots(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
}

const std::string kBanner =
    "\x1b[2J\x1b[1;33mWelcome to\tthe \x07Test BBS!\r\n\r\n\xC9\xCD\xCD\xBB Node 1 \x9B of 4\x01\x02 "s +
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\r\n";

TEST(ProbeTest, EachKindOfPeerGetsItsOutcome) {
  Peer banner(Speaks({kBanner}));
  Peer negotiates(Speaks({"\xff\xfd\x18\xff\xfb\x01\xff\xfa\x18\x01\xff\xf0\xff\xfb\x03login: "}));
  Peer silentTelnet(Silent), silentSsh(Silent);
  const int closed = BoundSocket("127.0.0.1", 0);  // bound, never listening: connects are refused
  Peer resets(Resets);
  Peer tricklesTelnet(Trickles), tricklesSsh(Trickles);
  Peer ssh(Speaks({"SSH-2.0-test\r\n"}));
  Peer sshAfterLines(Speaks({"Hello, this is a line before\r\n", "and another\r\n", "SSH-2.0-after_lines\r\n"}));
  Peer floodsTelnet(Floods), floodsSsh(Floods);
  Peer bannerToSsh(Speaks({kBanner}));
  Peer rlogin(RloginServer);
  FullBacklog backlog;
  // The same port on two loopback addresses: a full backlog on 127.0.0.3 and a banner on 127.0.0.1.
  Peer second(Speaks({"second address\r\n"}));
  FullBacklog slowFirst("127.0.0.3", second.port());
  Peer afterRefusal(Speaks({"after a refusal\r\n"}));

  FakeResolver resolver;
  resolver.names = {{"bbs.test", {"127.0.0.1"}},
                    {"refused-first.test", {"127.0.0.2", "127.0.0.1"}},  // nothing listens on 127.0.0.2
                    {"slow-first.test", {"127.0.0.3", "127.0.0.1"}}};
  resolver.neverAnswers = {"hangs.test"};

  struct Case {
    const char* name;
    ProbeTarget target;
    ProbeOutcome outcome;
    TextCheck text;       // null: no text expected
    std::string address;  // the address that answered or stayed silent
    int error = 0;
  };
  using enum ProbeService;
  using enum ProbeOutcome;
  const std::string loopback = "127.0.0.1";
  const std::vector<Case> cases{
      {"banner: control bytes, escapes and CP437 stripped, cut to 80",
       {"127.0.0.1", banner.port(), kTelnet}, kAnswered,
       Is("Welcome to the Test BBS! Node 1 of 4 0123456789012345678901234567890123456789012"), loopback},
      {"telnet negotiation first", {"127.0.0.1", negotiates.port(), kTelnet}, kAnswered, Is("login:"), loopback},
      {"silent telnet", {"127.0.0.1", silentTelnet.port(), kTelnet}, kSilent, nullptr, loopback},
      {"silent SSH", {"127.0.0.1", silentSsh.port(), kSsh}, kSilent, nullptr, loopback},
      {"closed port", {"127.0.0.1", PortOf(closed), kTelnet}, kRefused, nullptr, "", ECONNREFUSED},
      {"reset before a byte", {"127.0.0.1", resets.port(), kTelnet}, kRefused, nullptr, "", ECONNRESET},
      {"trickle, telnet: the first byte answers", {"127.0.0.1", tricklesTelnet.port(), kTelnet}, kAnswered, Dots,
       loopback},
      {"trickle, SSH: bytes keep coming, the deadline holds", {"127.0.0.1", tricklesSsh.port(), kSsh}, kSilent, Dots,
       loopback},
      {"SSH", {"127.0.0.1", ssh.port(), kSsh}, kAnswered, Is("SSH-2.0-test"), loopback},
      {"SSH after two other lines", {"127.0.0.1", sshAfterLines.port(), kSsh}, kAnswered, Is("SSH-2.0-after_lines"),
       loopback},
      {"flood, telnet", {"127.0.0.1", floodsTelnet.port(), kTelnet}, kAnswered, StartsWith("FLOOD FLOOD"), loopback},
      {"flood, SSH: the read limit passes without an identification", {"127.0.0.1", floodsSsh.port(), kSsh}, kSilent,
       Is("FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FL"), loopback},
      {"a telnet banner where SSH was asked for: shown, not an answer", {"127.0.0.1", bannerToSsh.port(), kSsh},
       kSilent, StartsWith("Welcome to the Test BBS!"), loopback},
      {"rlogin", {"127.0.0.1", rlogin.port(), kRlogin}, kAnswered, Is("rlogin ok"), loopback},
      {"full backlog", {"127.0.0.1", backlog.port(), kTelnet}, kTimedOut, nullptr, ""},
      {"name", {"bbs.test", ssh.port(), kSsh}, kAnswered, Is("SSH-2.0-test"), loopback},
      {"unknown name", {"nowhere.test", ssh.port(), kSsh}, kNoSuchHost, nullptr, ""},
      {"a resolver that never answers", {"hangs.test", ssh.port(), kSsh}, kLookupFailed, nullptr, ""},
      {"empty name", {"", ssh.port(), kSsh}, kNoSuchHost, nullptr, ""},
      {"first address refused, the second answers", {"refused-first.test", afterRefusal.port(), kTelnet}, kAnswered,
       Is("after a refusal"), loopback},
      {"first address never connects, the second answers within the same deadline",
       {"slow-first.test", second.port(), kTelnet}, kAnswered, Is("second address"), loopback},
  };

  std::vector<ProbeTarget> targets;
  for (const Case& c : cases) targets.push_back(c.target);
  ProbeOptions options;
  options.timeout = 2s;
  options.jobs = targets.size();
  options.resolver = &resolver;
  const std::vector<ProbeResult> results = Probe(targets, options);

  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ProbeResult& r = results[i];
    EXPECT_EQ(OutcomeName(r.outcome), std::string(OutcomeName(c.outcome))) << c.name;
    if (c.text) {
      EXPECT_TRUE(c.text(r.text)) << c.name << ": \"" << r.text << "\"";
    } else {
      EXPECT_EQ(r.text, "") << c.name;
    }
    EXPECT_EQ(r.address, c.address) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name << ": " << std::strerror(r.error);
    EXPECT_LE(r.text.size(), kShownAnswerLimit) << c.name;
    // Nothing gives up on a connect or a lookup before the target's own deadline.
    if (c.outcome == kTimedOut || c.outcome == kLookupFailed) {
      EXPECT_GE(r.elapsed, options.timeout) << c.name;
    }
  }
  // IP literals never reach the resolver.
  EXPECT_EQ(resolver.asked, (std::vector<std::string>{"bbs.test", "nowhere.test", "hangs.test", "refused-first.test",
                                                      "slow-first.test"}));
  // Nothing is sent to a telnet or SSH server; an rlogin server gets the zero byte and three
  // fields: no local user, no remote user, a plain terminal.
  EXPECT_EQ(silentTelnet.Stop(), std::vector<std::string>{""});
  EXPECT_EQ(silentSsh.Stop(), std::vector<std::string>{""});
  EXPECT_EQ(rlogin.Stop(), std::vector<std::string>{"\0\0\0dumb/9600\0"s});
  close(closed);
}

// With one job the targets go one at a time, each to its verdict, in their order.
TEST(ProbeTest, OneJobTakesEveryTargetInTurn) {
  Peer silent(Silent);
  Peer banner(Speaks({"hello\r\n"}));
  Peer ssh(Speaks({"SSH-2.0-one\r\n"}));
  const int closed = BoundSocket("127.0.0.1", 0);
  FakeResolver resolver;
  resolver.names = {{"bbs.test", {"127.0.0.1"}}};
  resolver.neverAnswers = {"hangs.test"};
  const std::vector<ProbeTarget> targets{{"127.0.0.1", silent.port(), ProbeService::kTelnet},
                                         {"bbs.test", banner.port(), ProbeService::kTelnet},
                                         {"hangs.test", banner.port(), ProbeService::kTelnet},
                                         {"127.0.0.1", PortOf(closed), ProbeService::kSsh},
                                         {"bbs.test", ssh.port(), ProbeService::kSsh},
                                         {"nowhere.test", ssh.port(), ProbeService::kSsh}};
  std::vector<std::pair<std::size_t, ProbeOutcome>> reported;
  ProbeOptions options;
  // The silent peer and the resolver that never answers each take the whole timeout; the peers
  // that answer, threads of this test on loopback, answer at once, and are given as long as the
  // other probe test gives them, so a busy machine cannot make them late.
  options.timeout = 2s;
  options.jobs = 1;
  options.resolver = &resolver;
  options.onResult = [&](std::size_t index, const ProbeResult& r) { reported.emplace_back(index, r.outcome); };
  const std::vector<ProbeResult> results = Probe(targets, options);

  using enum ProbeOutcome;
  const std::vector<std::pair<std::size_t, ProbeOutcome>> expected{{0, kSilent},   {1, kAnswered}, {2, kLookupFailed},
                                                                   {3, kRefused},  {4, kAnswered}, {5, kNoSuchHost}};
  EXPECT_EQ(reported, expected);
  ASSERT_EQ(results.size(), targets.size());
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].outcome, expected[i].second) << i;
  EXPECT_EQ(results[4].text, "SSH-2.0-one");
  EXPECT_EQ(resolver.mostOutstanding, 1u);
  close(closed);
}

// More targets than jobs: never more than jobs in flight, every slot kept busy, every target
// reaching its verdict.
TEST(ProbeTest, MoreTargetsThanJobs) {
  FakeResolver resolver;
  std::vector<ProbeTarget> targets;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "hangs" + std::to_string(i) + ".test";
    resolver.neverAnswers.insert(name);
    targets.push_back({name, 23, ProbeService::kTelnet});
  }
  ProbeOptions options;
  options.timeout = 200ms;
  options.jobs = 3;
  options.resolver = &resolver;
  const std::vector<ProbeResult> results = Probe(targets, options);

  EXPECT_EQ(resolver.mostOutstanding, 3u);
  EXPECT_EQ(resolver.asked.size(), targets.size());
  ASSERT_EQ(results.size(), targets.size());
  for (const ProbeResult& r : results) EXPECT_EQ(r.outcome, ProbeOutcome::kLookupFailed);
}

// The system resolver on numeric names, which glibc answers without asking any name server.
std::vector<std::pair<Resolver::Token, Lookup>> CollectWhenWoken(Resolver& resolver) {
  pollfd p{resolver.WakeDescriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 30000), 1) << "no wake-up from the resolver";
  return resolver.Collect();
}

TEST(SystemResolverTest, AnswersThroughItsDescriptor) {
  const std::unique_ptr<Resolver> resolver = MakeSystemResolver();
  ASSERT_GE(resolver->WakeDescriptor(), 0);
  std::map<Resolver::Token, std::string> expected{{resolver->Start("127.0.0.1"), "127.0.0.1"},
                                                  {resolver->Start("::1"), "::1"}};
  while (!expected.empty()) {
    const auto answers = CollectWhenWoken(*resolver);
    if (::testing::Test::HasFailure()) return;
    for (const auto& [token, lookup] : answers) {
      ASSERT_EQ(expected.count(token), 1u);
      ASSERT_EQ(lookup.status, Lookup::Status::kFound);
      ASSERT_EQ(lookup.addresses.size(), 1u);
      EXPECT_EQ(ShownAddress(lookup.addresses[0]), expected[token]);
      expected.erase(token);
    }
  }
}

// An abandoned lookup is never collected, however it ends; the next is answered as usual. (Under
// the sanitizers this also shows that glibc's late notice of an abandoned lookup touches nothing
// freed, the resolver included.)
TEST(SystemResolverTest, AbandonedLookupsAreNeverCollected) {
  {
    const std::unique_ptr<Resolver> gone = MakeSystemResolver();
    for (int i = 0; i < 20; ++i) gone->Start("127.0.0." + std::to_string(i + 1));
  }
  const std::unique_ptr<Resolver> resolver = MakeSystemResolver();
  const Resolver::Token abandoned = resolver->Start("127.0.0.1");
  resolver->Abandon(abandoned);
  const Resolver::Token wanted = resolver->Start("127.0.0.2");
  std::vector<Resolver::Token> collected;
  while (std::find(collected.begin(), collected.end(), wanted) == collected.end()) {
    const auto answers = CollectWhenWoken(*resolver);
    if (::testing::Test::HasFailure()) return;
    for (const auto& answer : answers) collected.push_back(answer.first);
  }
  EXPECT_EQ(collected, std::vector<Resolver::Token>{wanted});
}

TEST(NumericAddressTest, ReadsIpLiteralsOnly) {
  struct Case {
    const char* host;
    const char* shown;  // null: not a literal
  };
  for (const Case& c : {Case{"192.0.2.7", "192.0.2.7"}, Case{"2001:db8::1", "2001:db8::1"},
                        Case{"[2001:db8::1]", "2001:db8::1"}, Case{"bbs.example", nullptr}, Case{"192.0.2", nullptr},
                        Case{"[192.0.2.7", nullptr}, Case{"", nullptr}}) {
    const std::optional<SocketAddress> address = NumericAddress(c.host);
    if (c.shown == nullptr) {
      EXPECT_FALSE(address) << c.host;
    } else {
      ASSERT_TRUE(address) << c.host;
      EXPECT_EQ(ShownAddress(*address), c.shown);
    }
  }
}

}  // namespace
}  // namespace brelk::admin
