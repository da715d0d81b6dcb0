// The node settings editor of configuration mode: one node at a time through the working copy
// QOVNODE.BAK, with next/previous moves that fill an unset node from the one before it.
#pragma once

#include <string>
#include <string_view>

#include "config/config_console.h"
#include "core/settings_records.h"
#include "platform/file_system.h"

namespace brelk {

// settings and node are the records held in memory by configuration mode; node is shown when
// there are no node records to edit.
void RunNodeSettingsEditor(ConfigConsole& console, FileSystem& files, ProgramSettings& settings,
                           NodeSettings& node);

// A node path as the editor keeps it: zero bytes as blanks, blanks trimmed, ending in "/"
// (a blank path becomes "/").
std::string NormalisedNodePath(std::string_view stored);

// The path offered for node previousNode + 1 when it has none: previousPath up to and including
// "NODE" followed by previousNode (found in any letter case, the path's own case kept), then
// the new number; empty when previousPath has no such part.
std::string NextNodePath(std::string_view previousPath, int previousNode);

}  // namespace brelk
