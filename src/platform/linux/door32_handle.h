// Whether a descriptor the BBS names in DOOR32.SYS can carry the call: open at all, and of the
// kind its comm type says (2, telnet: a socket; 1, serial: a socket or a terminal).
#pragma once

#include <string>

namespace brelk {

// What is wrong with descriptor fd as the line of a DOOR32.SYS call of commType, as a phrase
// that follows "DOOR32.SYS handle <fd>" ("is not open: Bad file descriptor", "is a regular file,
// not a socket"); empty when fd can carry the call.
std::string Door32HandleProblem(int fd, int commType);

}  // namespace brelk
