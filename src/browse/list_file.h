// The list files: the whole BBS list as CP437 text with CR LF lines, one with fixed ANSI colour
// sequences and one plain, for the BBS to offer in its file areas. A pure producer of bytes: no
// terminal, no caller graphics; writing goes through FileSystem::ReplaceWhole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "database/bbs_entry.h"
#include "database/data_file.h"

namespace brelk {

enum class ListKind { kPlain, kAnsi };

// The text under the last line of every list file, before it is centred.
inline constexpr std::string_view kListFooterText = "-=*> This List Created By Vantrell v1.30 <*=-";

// One character per feature bit, bit 0 first: B F V R 3 H Z 4 when set, "-" when clear. The
// upper eight bits are not shown.
std::string FlagLetters(std::int16_t flags);

// The colour sequences in front of the four fields an entry line shows (empty for none).
struct EntryFieldColours {
  std::string_view name, phone, speed, flags;
};
// Appends the fields of an entry's line: the colour and the name padded or cut to 30, the node 1
// phone as stored (20), the speed right-aligned in 5 (its last five characters), the flag letters;
// two blanks between. Zero bytes of never-written text show as blanks and other control bytes as
// "?" (ShownByte). The list files and the condensed listing's table line both write these.
void AppendEntryFields(std::string& out, const EntryFieldColours& colours, std::string_view name,
                       std::string_view phone, std::int32_t maxBaud, std::int16_t flags);

// The entry's line without its CR LF: name padded or cut to 30, the node 1 phone as stored (20),
// the speed right-aligned in 5 (its last five characters), the flag letters; two blanks between.
// Texts as AppendEntryFields shows them.
std::string ListEntryLine(const BbsEntry& entry, ListKind kind);

// The index file a list in sortOrder reads: 2 PHONE.NDX, anything else NAMES.NDX (a settings
// record whose order was never edited holds 0).
const char* ListIndexFileName(int sortOrder);

// The whole file for entries handed over one at a time, in the order they come: next fills its
// argument with the next entry and answers true, or answers false after the last. count, when
// known, sizes the output. pauseCode is the stored settings text.
std::string ListFileBytesFrom(const std::function<bool(BbsEntry&)>& next, std::size_t count, ListKind kind,
                              std::string_view pauseCode);

// The whole file for the list as BRELK.DAT and its index of sortOrder hold it now: both are read
// under the data lock, so a kill or an add on another node never pairs one version of the data
// with another's index. An index number past the end of the data is skipped. pauseCode is the
// stored settings text: trailing blanks and zero bytes are removed. listPath, when given, is the
// list file the bytes are for: under the same lock the temporaries that writers of it killed
// before their rename left beside it are removed (FileSystem::RemoveStaleTemporaries).
std::string ListFileBytes(BbsDataFile& data, ListKind kind, int sortOrder, std::string_view pauseCode,
                          const std::string& listPath = {});

// Writes ListFileBytes to path under a temporary name and renames it into place, so a BBS that
// offers the file never sends a half-written list. File errors are thrown as RunTimeError.
void WriteListFile(BbsDataFile& data, const std::string& path, ListKind kind, int sortOrder,
                   std::string_view pauseCode);

}  // namespace brelk
