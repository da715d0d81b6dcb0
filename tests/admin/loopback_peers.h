// Peers on loopback addresses for the probe's tests, each connection served by a thread of the
// test (a listener that speaks, one that stays silent, and a bound port nobody listens on), and a
// resolver whose names the test sets, so no test ever asks the network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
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
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "admin/probe_resolver.h"

namespace brelk::admin::loopback {

inline int BoundSocket(const char* ip, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, ip, &addr.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot bind " << ip << ":" << port << ": " << std::strerror(errno);
  }
  return fd;
}

inline std::uint16_t PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

inline void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until the client closes, keeping what it sent.
inline void HearUntilClosed(int fd, std::string& heard) {
  char buffer[256];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) heard.append(buffer, static_cast<std::size_t>(n));
}

// One connection of a peer: its socket and what the peer read from it.
using Behaviour = std::function<void(int fd, std::string& heard)>;

// A listener that serves each connection it accepts on a thread of its own.
class Peer {
 public:
  explicit Peer(Behaviour behaviour, const char* ip = "127.0.0.1", std::uint16_t port = 0)
      : behaviour_(std::move(behaviour)), fd_(BoundSocket(ip, port)) {
    listen(fd_, 16);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Peer() { Stop(); }

  std::uint16_t port() const { return PortOf(fd_); }

  // What each connection read, once all of them have ended (the probe has closed its sockets).
  std::vector<std::string> Stop() {
    if (acceptor_.joinable()) {
      stopping_ = true;
      shutdown(fd_, SHUT_RDWR);  // ends the acceptor's accept()
      acceptor_.join();
      close(fd_);
    }
    for (std::thread& t : connections_) t.join();
    connections_.clear();
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  void Accept() {
    while (!stopping_) {
      const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      connections_.emplace_back([this, fd] {
        std::string heard;
        behaviour_(fd, heard);
        close(fd);
        std::lock_guard lock(mutex_);
        heard_.push_back(heard);
      });
    }
  }

  Behaviour behaviour_;
  int fd_;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor until it is joined
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

inline Behaviour Speaks(std::vector<std::string> pieces) {
  return [pieces](int fd, std::string& heard) {
    for (const std::string& piece : pieces) SendAll(fd, piece);
    HearUntilClosed(fd, heard);
  };
}

inline void Silent(int fd, std::string& heard) { HearUntilClosed(fd, heard); }

// Names to addresses as a test sets them; a name it does not know has no address, and a name in
// neverAnswers is never answered. Answers are ready at Start, so there is no descriptor to poll.
class FakeResolver : public Resolver {
 public:
  std::map<std::string, std::vector<std::string>> names;
  std::set<std::string> neverAnswers;
  std::vector<std::string> asked;
  std::size_t mostOutstanding = 0;  // lookups started and neither collected nor abandoned

  Token Start(const std::string& host) override {
    asked.push_back(host);
    const Token token = ++last_;
    outstanding_.insert(token);
    mostOutstanding = std::max(mostOutstanding, outstanding_.size());
    if (neverAnswers.count(host) != 0) return token;
    Lookup lookup{Lookup::Status::kNoSuchHost, {}};
    if (const auto it = names.find(host); it != names.end()) {
      lookup.status = Lookup::Status::kFound;
      for (const std::string& ip : it->second) lookup.addresses.push_back(*NumericAddress(ip));
    }
    ready_.emplace_back(token, lookup);
    return token;
  }
  int WakeDescriptor() const override { return -1; }
  std::vector<std::pair<Token, Lookup>> Collect() override {
    for (const auto& [token, lookup] : ready_) outstanding_.erase(token);
    return std::exchange(ready_, {});
  }
  void Abandon(Token token) override {
    EXPECT_EQ(outstanding_.erase(token), 1u) << "abandoned a lookup not outstanding";
  }

 private:
  Token last_ = 0;
  std::set<Token> outstanding_;
  std::vector<std::pair<Token, Lookup>> ready_;
};

}  // namespace brelk::admin::loopback
