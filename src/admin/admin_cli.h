// brelk-admin's command line: the subcommands list, import, check, repair, probe and prune on the
// door directory (the current one, or --dir), parsed by CLI11, with the exit codes the man page
// gives.
#pragma once

#include <ostream>

namespace brelk::admin {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found problems, import refused rows, repair left some
inline constexpr int kExitFailure = 2;   // a usage error or a file that could not be read or written

int RunAdmin(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace brelk::admin
