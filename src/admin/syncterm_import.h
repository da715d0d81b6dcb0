// brelk-admin import --format syncterm: a SyncTERM dialing directory (syncterm.lst) read the way
// SyncTERM's own list reader reads it (bbslist.c on xpdev's ini_file.c), each section a row for the
// import's rules, with fixed texts for the fields the door requires and a dialing directory lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/list_import.h"

namespace brelk::admin {

// SyncTERM reads a line into a buffer of 2048 bytes; a longer one comes back in pieces, the rest
// read as lines of their own (a "[section]" or "key=" among them).
inline constexpr std::size_t kSyncTermLineMax = 2047;  // bytes, its line end included

enum class SyncTermService { kTelnet, kSsh, kRlogin };

// One section as SyncTERM takes it. Texts are the file's bytes, which SyncTERM shows as CP437.
struct SyncTermSection {
  std::size_t line = 0;  // of its "[name]" line
  std::string name;      // cut to the 30 bytes SyncTERM keeps
  std::string host;      // the Address value
  SyncTermService service = SyncTermService::kSsh;
  std::uint16_t port = 0;
  std::string comment;
  // Why the section is no entry of the list (a connection type the list does not keep, a port
  // SyncTERM would read as another, a name met before ...); with faults the rest may be partial.
  // A missing Address is left to the import, which requires a host or a phone.
  std::vector<std::string> faults;
};

struct SyncTermList {
  std::vector<SyncTermSection> sections;  // in file order, the root section's keys left out
  // The whole file refused, nothing else read: a line SyncTERM would split, a zero byte (no text
  // file), an !include directive (SyncTERM would read other files into the list).
  std::string fileError;
};

// Sections: a line "[name]" (white space around it ignored) whose last "]" ends the name; any
// other line starting with "[" is skipped, as SyncTERM skips it. Names that match without regard
// to case are one section, the first. Keys: "key=value" or "key:value" split at the first "=" or
// ":", the key matched without regard to case, the first line of a key in a section counted; a
// line starting with ";" is a comment; "!eof" ends a section's keys. Address and Comment take the
// "key: \"text\"" literal form with C escapes; every value ends at its first 0xFF byte.
// ConnectionType is read as SyncTERM reads it (a name, a prefix of one, or its number; SSH when
// missing; BeDumb makes it Raw), Port too (decimal, 0x hex or 0 octal; the type's port when
// missing), except that what SyncTERM would quietly read as something else is a fault here: a
// connection type it does not know (it takes SSH), a port of 0 or past 65535 (it wraps), "yes".
SyncTermList ReadSyncTermList(std::string_view bytes);

// What an imported section gets for the fields the door requires, unless --default gives another.
inline constexpr std::string_view kSyncTermLocation = "Internet";
inline constexpr std::string_view kSyncTermSysop = "Unknown";
inline constexpr std::string_view kSyncTermSoftware = "Unknown";
inline constexpr std::string_view kSyncTermMaxBaud = "0";  // a telnet system has no modem speed

// Each section a row: its name as bbs_name, its Address and Port as the host and that service's
// port (the primary phone then filled from them), its Comment as comment1.
ImportResult ImportSyncTermList(BbsDataFile& data, std::string_view bytes, const ImportRules& rules, bool dryRun);

}  // namespace brelk::admin
