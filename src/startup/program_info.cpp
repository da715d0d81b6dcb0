// The usage text follows the command tail's grammar in startup/command_line.h.
#include "startup/program_info.h"

#include "core/program_title.h"

namespace brelk {

namespace {

constexpr std::string_view kUsage =
    "Usage: brelk NODE[/LETTERS]    run a call on node NODE\n"
    "       brelk /C                configuration mode (the settings editors)\n"
    "       brelk 0                 local test mode at the console\n"
    "       brelk --help | --version\n"
    "\n"
    "Option letters after the node number:\n"
    "  S  the caller is on standard input and output\n"
    "  T  the socket named in DOOR32.SYS carries raw telnet\n"
    "  W  attach a sysop console to node NODE's running call, one with no local screen\n"
    "     (started with S, or by a BBS that gave the door no terminal of its own)\n"
    "  U  the caller's terminal speaks UTF-8\n"
    "  D  detect whether the caller's terminal speaks UTF-8\n"
    "  C  configuration mode\n"
    "U and D combine with S or T in any order: brelk 3/SU, brelk 3/DT, brelk 3/U.\n"
    "\n"
    "Without a letter the link is the one the drop file names: a serial port, a DOOR32.SYS\n"
    "socket, or none (a local call). The door works on the files of the directory it is started\n"
    "in. Exit codes: 0 the call ended normally, 1 it could not start or ended in an error.\n"
    "See brelk(1).\n";

}  // namespace

std::optional<int> AnswerInformationRequest(std::span<const std::string_view> args, std::ostream& out) {
  if (args.size() != 1) return std::nullopt;
  const std::string_view arg = args.front();
  if (arg == "--help" || arg == "-h" || arg == "-?") {
    out << kUsage;
    return 0;
  }
  if (arg == "--version" || arg == "-V") {
    out << "brelk (" << kProgramTitle << ") " << kProgramVersion << "\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace brelk
