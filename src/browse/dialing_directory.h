// The BBS list as a dialing directory for SyncTERM (syncterm.lst): one INI section for each entry
// with an internet address, written to what SyncTERM's list reader (bbslist.c on xpdev's
// ini_file.c) reads back as meant. A pure producer of bytes, for brelk-admin and the call exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "database/bbs_entry.h"

namespace brelk {

// SyncTERM keeps the first 30 bytes of a section name (LIST_NAME_MAX) and shows the list with its
// own code page 437 font, so names and comments go out as the CP437 bytes the door stores.
inline constexpr std::size_t kSyncTermNameMax = 30;

// What SyncTERM calls each service the list keeps (its ConnectionType names).
inline constexpr std::string_view kSyncTermTelnet = "Telnet";
inline constexpr std::string_view kSyncTermSsh = "SSH";
inline constexpr std::string_view kSyncTermRlogin = "RLogin";

// The whole file for the entries handed over one at a time, in the order they come (next fills
// its argument and answers true, or answers false after the last; as ListFileBytesFrom takes
// them). An entry without an address (AddressForChecks: its own, or one typed into a phone field)
// is left out. Each section names the entry, unique whatever the letter case (a name met again,
// or SyncTERM's reserved "syncterm-system-cache", gets " (2)", " (3)" ... within the 30 bytes),
// and holds Address, Port (always), ConnectionType (always: its default is RLogin in older
// SyncTERMs and SSH in newer ones; an entry offering several services is written once, for the
// first of telnet, SSH and rlogin it offers) and Comment, the first comment line that is not
// blank. Sections are ended by LF, as SyncTERM writes its own list.
std::string SyncTermListBytesFrom(const std::function<bool(BbsEntry&)>& next);
std::string SyncTermListBytes(std::span<const BbsEntry> entries);

// A stored text as a section name or value carries it: a zero byte as a blank, every other byte
// below 32 and 127 as "?" (as the door shows them), 0xFF as a blank (the reader ends a value at
// that byte), blanks at both ends removed.
std::string SyncTermText(std::string_view stored);

}  // namespace brelk
