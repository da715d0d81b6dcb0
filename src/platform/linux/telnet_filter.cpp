// libtelnet in proxy mode (it answers no negotiation by itself); only the data and send events
// are used.
#include "platform/linux/telnet_filter.h"

#include <libtelnet.h>

#include <new>

namespace brelk {

TelnetFilter::TelnetFilter() {
  telnet_ = telnet_init(nullptr, &TelnetFilter::OnEvent, TELNET_FLAG_PROXY, this);
  if (!telnet_) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() { telnet_free(telnet_); }

void TelnetFilter::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* filter = static_cast<TelnetFilter*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      filter->Data(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_SEND:
      // Only bytes of our own Encode leave; anything libtelnet would send while decoding is
      // dropped (the BBS owns the negotiation).
      if (filter->encoded_) filter->encoded_->append(event->data.buffer, event->data.size);
      break;
    default:
      break;  // negotiations, subnegotiations, other commands, warnings: removed from the input
  }
}

void TelnetFilter::Data(std::string_view bytes) {
  if (!decoded_) return;
  for (char c : bytes) {
    // RFC 854: a bare CR is sent as CR NUL, end of line as CR LF; the door wants CR for both.
    if (afterCr_ && (c == '\0' || c == '\n')) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    decoded_->push_back(c);
  }
}

void TelnetFilter::Decode(std::string_view in, std::string& out) {
  decoded_ = &out;
  telnet_recv(telnet_, in.data(), in.size());
  decoded_ = nullptr;
}

void TelnetFilter::Encode(std::string_view in, std::string& out) {
  encoded_ = &out;
  telnet_send(telnet_, in.data(), in.size());
  encoded_ = nullptr;
}

}  // namespace brelk
