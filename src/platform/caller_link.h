// The caller's connection: the serial-driver operations the door relies on. Port 0 means no
// link: every operation is then a harmless no-op and nothing is ever received.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/input_sources.h"

namespace brelk {

struct LinkOpenSettings {
  int port = 0;  // 0 = none
  int irq = 0;   // 0 = the port's standard line
  int dataBits = 0, parity = 0, rate = 0, flowControl = 0;  // 0 = leave as the BBS left them
  bool fossil = false;
  // A connection handle the BBS left open for the door (DOOR32.SYS); -1 = none. How the handle
  // is used, and any route the port's own options choose instead, is the link's business.
  int handle = -1;
};

class CallerLink : public InputSource {
 public:
  virtual void Open(const LinkOpenSettings& settings) = 0;
  // Mode 1: output to a line without carrier is discarded, never blocks, raises nothing.
  virtual void SetCarrierWatch(int mode) = 0;
  // Bytes leave in order. The terminal buffers a screen and hands it over in one call.
  virtual void SendText(std::string_view bytes) = 0;
  virtual bool ByteReceived() = 0;
  // The next received byte, 0 when none.
  virtual std::uint8_t ReadByte() = 0;
  virtual bool CarrierLost() = 0;
  virtual void SetDtr(bool raised) = 0;
  // True when the line has a DTR signal whose drop makes the modem hang up (a serial line).
  // Elsewhere SetDtr(false) ends the connection at once (a socket is shut down) or does nothing.
  virtual bool HasDtr() const { return true; }
  // The FOSSIL driver's initialise call for port (1-based): true when a driver answers.
  virtual bool FossilDriverPresent(int port) {
    (void)port;
    return false;
  }
  virtual void Close() = 0;
  // A descriptor that becomes readable when input arrives, for the idle wait's poll(); -1 if none.
  int InputDescriptor() const override { return -1; }
};

}  // namespace brelk
