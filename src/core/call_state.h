// The caller record and the other module-wide state of one call that every layer reads: the
// current procedure label of the error log and whether communications have started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brelk {

// The caller as the BBS describes it. Every field but the handle is text, as read from the drop
// file; the call reads them through the questions below, never the texts' numbers directly.
struct CallerRecord {
  std::string userName;
  std::string securityLevel;
  std::string minutesLeft;
  std::string connectRate;  // numeric value 0 = local call
  std::string comPort;      // numeric value 0 = no serial port
  std::string graphics;     // "1" = ANSI
  bool rip = false;         // the RIP flag
  int handle = -1;          // DOOR32.SYS: the connection handle left open, when its comm type is 1 or 2
  // Why DOOR32.SYS names no line the door can use (a comm type it does not know, a handle that is
  // no descriptor number), with the error number to raise; 0 and empty when it names one. Raised
  // when the link is opened, not when the file is read: a caller on standard input and output
  // (option S) needs no handle.
  int handleError = 0;
  std::string handleProblem;

  // The connect rate's numeric value is 0: the BBS says the caller sits at its console.
  bool IsLocalCall() const;
  // The com port's numeric value; 0 means no serial port.
  std::int32_t PortNumber() const;
  // Graphics exactly "1": the caller has ANSI and is not asked whether to go on without it.
  bool WantsAnsi() const;
  // Graphics with a numeric value other than 0: the call's output is ANSI, not plain text. A
  // looser test than WantsAnsi ("2" gives ANSI output and still the question), and not the ANSI
  // table's either, which compares the text byte-wise with "1" (terminal/ansi_table.h).
  bool AnsiEmulation() const;
  // The minutes the BBS grants for the call; a text without a number grants 0.
  std::int32_t MinutesGranted() const;
  // The security level's numeric value, as the permission to change any entry compares it.
  std::int32_t SecurityLevelNumber() const;
};

// The character set of the caller's terminal: code page 437 (a BBS terminal, and the default) or
// UTF-8, whose caller gets every glyph as its UTF-8 form and whose typing is read back to CP437.
enum class CallerCharset { kCp437, kUtf8 };

// How the call's character set is chosen, from the option letters U and D.
struct CharsetChoice {
  CallerCharset charset = CallerCharset::kCp437;  // U: UTF-8 from the start
  bool detect = false;                            // D: the RIP probe also asks the terminal
};

struct CallState {
  CallerRecord caller;
  CharsetChoice charset;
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
