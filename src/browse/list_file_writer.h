// Writing the list files named in the program settings, as the call exit does at the end of every
// normal call: the bytes come from the list-file producer, the file is replaced whole, and a
// list that cannot be written never ends the call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browse/list_file.h"
#include "screens/screen_context.h"

namespace brelk {

// Writes one list: the ANSI list to ansiListFile for kAnsi when that name is set, otherwise the
// plain list to asciiListFile when that one is set, otherwise nothing. The file is written under
// a temporary name in its own directory and renamed into place, so a reader never sees part of
// a list and a failed write leaves the old list as it was. A missing directory shows the name
// upper-cased with " is an Invalid Path!" and the pause prompt; any other failure ends the list
// without a message to the caller. Either way the answer says what failed (the file and the
// system's reason), for the sysop's log; nothing when the list was written or none is named.
std::optional<std::string> CreateListFile(ScreenContext& ctx, ListKind kind);

// The call exit's step: the ANSI list when ansiListFile is set, then the plain list when
// asciiListFile is set. Answers what failed, one text per list not written.
std::vector<std::string> WriteListFilesAtCallExit(ScreenContext& ctx);

}  // namespace brelk
