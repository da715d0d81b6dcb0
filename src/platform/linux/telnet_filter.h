// Raw telnet on a DOOR32.SYS socket, through libtelnet: commands removed from the caller's
// input (negotiations, subnegotiations, other IAC commands; IAC IAC is the data byte 255; CR NUL
// and CR LF are CR) and 255 doubled on output. The BBS has negotiated already, so nothing of our
// own is ever sent, not even a refusal.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace brelk {

class TelnetFilter {
 public:
  TelnetFilter();
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // Appends the data bytes of the peer's stream to out; state carries over between calls, so a
  // command split across two reads is still removed.
  void Decode(std::string_view in, std::string& out);
  // Appends in to out with each 255 doubled.
  void Encode(std::string_view in, std::string& out);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  std::string* decoded_ = nullptr;
  std::string* encoded_ = nullptr;
  bool afterCr_ = false;
};

}  // namespace brelk
