// `brelk <N>/W`: the sysop's console attached to the call running on node N, from a terminal of
// the sysop's own in the door directory. It shows the call's local screen as a console call
// would and sends the sysop's keys to the door; Alt-W detaches, saying so once the terminal is
// back, and leaves the call running.
#pragma once

#include <ostream>

namespace brelk {

// Returns the exit code: 0 after Alt-W or the end of the call; otherwise, with one line on
// errors naming the reason, not 0 (no call on the node, another console attached, no terminal).
int RunConsoleWatcher(int nodeNumber, std::ostream& errors);

}  // namespace brelk
