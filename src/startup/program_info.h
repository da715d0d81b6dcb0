// brelk --help and --version: answered before anything of a call starts (no terminal set up, no
// file opened), since a node number can never begin with "-".
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace brelk {

// The exit code when the arguments (after the program name) are one information option: "--help",
// "-h" or "-?" print the command tail's forms, "--version" or "-V" the version; nullopt otherwise.
std::optional<int> AnswerInformationRequest(std::span<const std::string_view> args, std::ostream& out);

}  // namespace brelk
