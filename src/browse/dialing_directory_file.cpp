// Where the dialing directory goes, and the call exit's write of it. Folders are split at "/"
// only: a list file name such as C:\BBS\BBSLIST.ASC, kept from a DOS setup, is one file name on
// Linux, in the door directory.
#include "browse/dialing_directory_file.h"

#include <memory>
#include <vector>

#include "browse/dialing_directory.h"
#include "browse/list_file.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/data_image.h"
#include "database/index_files.h"

namespace brelk {

namespace {

// The list as BRELK.DAT and the index of sortOrder hold it now, one version of both: taken under
// the data lock, and decoded after it is given back from the image, which never changes.
std::string DialingDirectoryBytes(BbsDataFile& data, int sortOrder, const std::string& path) {
  std::shared_ptr<const DataImage> image;
  std::vector<std::int16_t> order;
  data.WithDataLock([&](const DataFileLock& lock) {
    // The temporaries of writers of this file that were killed before their rename; a live
    // node's are kept by their pid, as beside the list files.
    data.files().RemoveStaleTemporaries(path);
    image = data.Contents(lock);
    order = LoadIndex(data.files(), ListIndexFileName(sortOrder), static_cast<std::int32_t>(image->RecordCount()));
  });
  std::size_t next = 0;
  return SyncTermListBytesFrom([&](BbsEntry& e) {
    // An entry without an address is left out of the file, so one told from its bytes is not decoded.
    while (next < order.size()) {
      const codec::Bytes rec = image->Record(order[next++]);
      if (!MayHoldAddress(rec)) continue;
      DecodeEntryInto(rec, e);
      return true;
    }
    return false;
  });
}

}  // namespace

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

std::optional<std::string> WriteDialingDirectoryAtCallExit(ScreenContext& ctx) {
  if (!InternetAddressesOn(ctx.settings)) return std::nullopt;
  const std::string path = DialingDirectoryPath(ctx.settings);
  if (path.empty()) return std::nullopt;
  try {
    const std::string bytes = DialingDirectoryBytes(ctx.data, ctx.settings.listSortOrder, path);
    ctx.data.files().ReplaceWhole(path, bytes);
  } catch (const RunTimeError& e) {
    // The old file, if any, stays: ReplaceWhole renames only a file written whole and synced.
    return "dialing directory " + path + " not written: " + e.what();
  }
  return std::nullopt;
}

}  // namespace brelk
