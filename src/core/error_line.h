// The one-line failure reports the door writes on standard error, for the BBS's log and the
// sysop's terminal. Texts from files and the command line can hold any byte, so every byte
// outside printable ASCII is written as \xNN: no control byte or escape sequence leaves raw.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace brelk {

// Bytes 32 to 126 as they are; every other byte as a backslash, "x" and two lower-case hex
// digits (ESC is \x1b). A backslash stays as it is, so DOS paths read as typed.
std::string PrintableAscii(std::string_view text);

// Writes "brelk: ", the line made printable and a line end, and flushes.
void WriteErrorLine(std::ostream& errors, std::string_view line);

// Whether those lines reach anybody: kSilenced when the platform found standard error to be the
// caller's own line and writes nothing there.
enum class ErrorLines { kWritten, kSilenced };

}  // namespace brelk
