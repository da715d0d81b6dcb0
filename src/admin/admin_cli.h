// brelk-admin's command line: the subcommands list, import, check, repair, probe, prune, set,
// convert-phone-addresses and settings on the door directory (the current one, or --dir), parsed
// by CLI11, with the exit codes the man page gives.
#pragma once

#include <ostream>

namespace brelk::admin {

inline constexpr int kExitOk = 0;
// check found problems, import added none of its rows, repair left some, set changed nothing
inline constexpr int kExitProblems = 1;
inline constexpr int kExitFailure = 2;      // a usage error or a file that could not be read or written
inline constexpr int kExitSomeRefused = 3;  // import added some rows and refused others

int RunAdmin(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace brelk::admin
