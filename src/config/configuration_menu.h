// Configuration mode (`brelk /C`): the menu that leads to the program settings editor and the
// node settings editor, on the local console only.
#pragma once

#include <ostream>

#include "platform/platform.h"

namespace brelk {

// Runs the menu until Q and returns the exit code. Without a console there is nobody to edit
// with: says so on errors and returns non-zero.
int RunConfigurationMode(Platform& platform, std::ostream& errors);

}  // namespace brelk
