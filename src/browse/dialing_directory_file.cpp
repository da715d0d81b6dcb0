// Where the dialing directory goes. Folders are split at "/" only: a list file name such as
// C:\BBS\BBSLIST.ASC, kept from a DOS setup, is one file name on Linux, in the door directory.
#include "browse/dialing_directory_file.h"

#include "core/text.h"

namespace brelk {

std::string DialingDirectoryPath(const ProgramSettings& settings) {
  if (std::string typed = FieldText(settings.dialingDirectory); !typed.empty()) return typed;
  for (const std::string* list : {&settings.asciiListFile, &settings.ansiListFile}) {
    const std::string name = FieldText(*list);
    if (name.empty()) continue;
    const std::size_t slash = name.find_last_of('/');
    return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + kDialingDirectoryFileName;
  }
  return "";
}

}  // namespace brelk
