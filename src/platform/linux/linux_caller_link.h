// The caller's connection on Linux, chosen when it is opened: standard input and output
// (option S), an inherited DOOR32.SYS descriptor (socket or serial line, optionally raw
// telnet), a serial device for ports 1-4, or none (a local call). Writes never block on a lost
// line, never raise SIGPIPE and never end the program; carrier is lost on end of input, a read
// or write error, a hang-up (POLLHUP, SIGHUP) or the carrier-detect line dropping.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/call_signals.h"
#include "platform/caller_link.h"
#include "platform/linux/linux_error_stream.h"
#include "platform/linux/saved_line.h"

namespace brelk {

class TelnetFilter;

// Set by main from the command tail before anything is opened.
struct LinuxLinkOptions {
  // Option S: a remote call is on standard input and output, whatever the drop file says.
  bool standardIo = false;
  // Option T: an inherited DOOR32.SYS handle carries raw telnet.
  bool rawTelnet = false;
  // Port n (1-4) opens this prefix followed by n - 1.
  std::string serialDevicePrefix = "/dev/ttyS";
  // A live line that accepts no byte for this long is taken as lost.
  int stallLimitMs = 30000;
  // The descriptors option S uses (tests hand in pipes and pseudo-terminals).
  int standardInput = 0;
  int standardOutput = 1;
  // Where a failed raw-mode set-up of the line is reported, once (standard error in brelk).
  std::ostream* reports = nullptr;
  // The run's standard error, silenced when a DOOR32.SYS handle is the same socket or terminal
  // (a BBS that also hands the door its line as standard error): no line may reach the caller.
  LinuxErrorStream* errors = nullptr;
  int standardError = 2;
};

class LinuxCallerLink : public CallerLink {
 public:
  enum class Kind {
    kNone,  // no port: a local call
    kStandardIo,
    kDescriptor,
    kSerialDevice,
  };

  explicit LinuxCallerLink(CallSignals& signals, LinuxLinkOptions options = {});
  ~LinuxCallerLink() override;
  LinuxCallerLink(const LinuxCallerLink&) = delete;
  LinuxCallerLink& operator=(const LinuxCallerLink&) = delete;

  // Throws RunTimeError when the line cannot carry the call: a DOOR32.SYS handle that is not
  // open or not of its comm type's kind (52), a serial port that cannot be opened (68).
  void Open(const LinkOpenSettings& settings) override;
  void SetCarrierWatch(int mode) override { carrierWatch_ = mode; }
  void SendText(std::string_view bytes) override;
  bool ByteReceived() override;
  std::uint8_t ReadByte() override;
  bool CarrierLost() override;
  void SetDtr(bool raised) override;
  bool HasDtr() const override { return modemLines_; }
  void Close() override;
  int InputDescriptor() const override;

  Kind kind() const { return kind_; }

 private:
  void OpenStandardIo();
  void OpenDescriptor(int fd, bool rawTelnet);
  void OpenSerialDevice(int port);
  void PrepareTerminal(SavedLine& saved, int fd, bool eightBit, bool clearClocal);
  void Pump();
  void WriteAll(std::string_view bytes);
  bool CarrierDetect();
  bool Remote() const { return kind_ == Kind::kStandardIo || kind_ == Kind::kDescriptor || kind_ == Kind::kSerialDevice; }

  CallSignals& signals_;
  LinuxLinkOptions options_;
  Kind kind_ = Kind::kNone;
  int inFd_ = -1, outFd_ = -1;
  bool ownsFd_ = false;      // the serial device and the DOOR32 descriptor are closed by Close
  bool socket_ = false;      // the output descriptor is a socket
  bool inSocket_ = false;    // and the input one
  bool modemLines_ = false;  // TIOCMGET works: a real serial line with DCD and DTR
  bool pipeIgnored_ = false; // SIGPIPE already ignored, no need to hold it off around writes
  bool setUpReported_ = false;
  bool inputEnded_ = false;
  bool lost_ = false;
  int carrierWatch_ = 0;
  SavedLine savedIn_, savedOut_;
  std::unique_ptr<TelnetFilter> telnet_;
  std::string input_;
  std::size_t inputHead_ = 0;
};

}  // namespace brelk
