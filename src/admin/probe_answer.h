// What counts as a BBS's first answer on each service the probe knows (telnet, SSH, rlogin), the
// bytes the client must send before a server speaks, and the peer's text made safe to show: no I/O
// here, so every rule is tested on bytes alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brelk::admin {

enum class ProbeService { kTelnet, kSsh, kRlogin };

// At most this many bytes are read from one peer, so a peer that floods costs a bounded buffer and
// a bounded number of reads. It leaves room for an SSH identification line (255 bytes at most, RFC
// 4253 section 4.2) after a few lines of the kind the RFC lets a server send before it.
inline constexpr std::size_t kAnswerReadLimit = 512;
// The shown text of an answer is cut to this many characters.
inline constexpr std::size_t kShownAnswerLimit = 80;

// The bytes the client sends once connected, before any answer can come. Telnet and SSH servers
// speak first (RFC 854 asks nothing of the client; RFC 4253 section 4.2 lets the client wait for
// the server's line), so nothing. An rlogin server waits for the client (RFC 1282): a zero byte,
// then the local user name, the remote user name and the terminal type/speed, each ended by a
// zero byte. The probe claims no user, so both names are empty, and names a plain terminal; a
// server that refuses such a login still answers, with its zero byte or an error message.
std::string_view ClientOpening(ProbeService service);

// A peer's first bytes, read as they come, and what they say about the service.
class AnswerReader {
 public:
  explicit AnswerReader(ProbeService service) : service_(service) {}

  // How many more bytes the reader takes; no read should ask for more.
  std::size_t Room() const { return kAnswerReadLimit - bytes_.size(); }
  // Takes the next bytes (at most Room()); true once the verdict can no longer change.
  bool Feed(std::string_view bytes);
  bool Decided() const { return decided_; }
  // Whether the bytes so far are the service's answer. Once Decided(), or when the peer has closed
  // or the deadline has come, this is the verdict: telnet and rlogin answer with any byte (telnet
  // option negotiation included); SSH answers with a line that starts "SSH-". An SSH identification
  // still unfinished at the end counts, since no other service sends it.
  bool Answered() const;
  bool AnyBytes() const { return !bytes_.empty(); }
  // The answer as it can be shown: the SSH identification line when there is one, else the peer's
  // first bytes (for a peer that said something other than the service's answer, what it said).
  std::string ShownText() const;

 private:
  // The start of the identification line in bytes_, or npos while none has begun.
  std::size_t IdentificationStart() const;

  ProbeService service_;
  std::string bytes_;
  std::size_t lineStart_ = 0;  // where the line being read begins, for SSH
  bool decided_ = false;
  bool answered_ = false;
};

// A peer's bytes as the probe shows and keeps them. The peer's character set is unknown (CP437
// art, UTF-8, Latin-1 whose 0x80-0x9F are C1 controls to some terminals), so only printable ASCII
// is kept: control bytes and bytes above 126 are dropped, with escape sequences (ESC [ ... final,
// ESC and one byte) and, for telnet, its commands (RFC 854: IAC and the command, IAC WILL/WONT/
// DO/DONT and the option, IAC SB up to IAC SE) taken out whole. Line ends and tabs become a
// blank, runs of blanks one, both ends trimmed; the result is cut to kShownAnswerLimit.
std::string ShownAnswer(std::string_view bytes, bool telnetCommands);

}  // namespace brelk::admin
