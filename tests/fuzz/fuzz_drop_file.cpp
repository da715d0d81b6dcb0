// Fuzzes the drop-file reader: the first byte picks the layout, the rest is the file. Any input
// must either fill a caller record or fail with error 62 (the file is too short).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fake/memory_file_system.h"
#include "core/run_time_error.h"
#include "startup/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kPaths[] = {"/bbs/DORINFO1.DEF", "/bbs/DOOR.SYS", "/bbs/SFDOORS.DAT", "/bbs/CHAIN.TXT",
                                       "/bbs/DOOR32.SYS"};
  if (size == 0) return 0;
  const std::string path = kPaths[data[0] % 5];
  // Half of the inputs sit under a lower-case name, to take the any-case lookup too.
  std::string stored = path;
  if (data[0] & 0x80) {
    for (char& c : stored)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  brelk::MemoryFileSystem fs;
  fs.files[stored] = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const auto caller = brelk::ReadDropFile(fs, path);
    if (!caller) std::abort();  // the file is there under a known name
  } catch (const brelk::RunTimeError& e) {
    if (e.number() != brelk::err::kInputPastEnd) std::abort();
  }
  return 0;
}
