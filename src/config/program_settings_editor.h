// The program settings editor of configuration mode: QOVCFG.DAT's fields on one local screen,
// each edited by its key, saved on request together with growing QOVNODE.DAT to the node count.
#pragma once

#include <string>
#include <string_view>

#include "config/config_console.h"
#include "core/settings_records.h"
#include "platform/file_system.h"

namespace brelk {

// Edits settings (held by the caller between visits); returns when the sysop quits.
void RunProgramSettingsEditor(ConfigConsole& console, FileSystem& files, ProgramSettings& settings);

// The ASCII list file name offered when it is blank: the ANSI list file's name up to and
// including the first "." of its last path component; empty when that has no ".".
std::string SuggestedAsciiListFile(std::string_view ansiListFile);

}  // namespace brelk
