// The caller record and the other module-wide state of one call that every layer reads: the
// current procedure label of the error log and whether communications have started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brelk {

// The caller as the BBS describes it. Every field but the handle is text, as read from the drop file.
struct CallerRecord {
  std::string userName;
  std::string securityLevel;
  std::string minutesLeft;
  std::string connectRate;  // numeric value 0 = local call
  std::string comPort;      // numeric value 0 = no serial port
  std::string graphics;     // "1" = ANSI
  bool rip = false;         // the RIP flag
  int handle = -1;          // DOOR32.SYS: the connection handle left open, when its comm type is 1 or 2
};

struct CallState {
  CallerRecord caller;
  std::string procedureLabel;  // written to the error log
  bool commStarted = false;    // set once CommStartup has run
};

// The value of the text's leading decimal number (blanks, a sign and a fraction allowed), 0 when
// there is none: "2400 BAUD" is 2400, "COM2" is 0, " 3.5" is 3.5.
double LeadingNumber(std::string_view text);

// LeadingNumber taken to the nearest whole number, a half going to the even neighbour, and
// limited to the int32 range.
std::int32_t NumericValue(std::string_view text);

}  // namespace brelk
