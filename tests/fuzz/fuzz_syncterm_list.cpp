// Fuzzes the syncterm.lst reader and the import behind it. Any input is refused whole or read
// into sections whose faults are printable and whose names fit SyncTERM's 30 bytes; the sections
// without faults, written again as the door writes a dialing directory, read back as the same
// hosts, services and ports under names unique whatever the case; an import of it leaves BRELK.DAT
// a whole number of records.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "admin/list_import.h"
#include "admin/syncterm_import.h"
#include "browse/dialing_directory.h"
#include "core/call_state.h"
#include "core/text.h"
#include "platform/fake/memory_file_system.h"

namespace {

using namespace brelk;

class RefusingGate : public LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

bool Printable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const admin::SyncTermList list = admin::ReadSyncTermList(text);
  if (!list.fileError.empty() && !list.sections.empty()) std::abort();
  if (!Printable(list.fileError)) std::abort();
  std::vector<BbsEntry> entries;
  std::vector<const admin::SyncTermSection*> kept;
  std::size_t lastLine = 0;
  for (const admin::SyncTermSection& s : list.sections) {
    if (s.line <= lastLine || s.name.size() > kSyncTermNameMax) std::abort();
    lastLine = s.line;
    for (const std::string& fault : s.faults)
      if (!Printable(fault)) std::abort();
    if (!s.faults.empty()) continue;
    if (s.port == 0) std::abort();
    const ParsedHost host = admin::ParseBareHost(s.host);
    if (!host.problem.empty()) continue;
    BbsEntry e;
    e.entryId = static_cast<std::int16_t>(entries.size() + 1);
    e.bbsName = s.name;
    e.comment1 = s.comment.substr(0, 60);
    InternetAddress a;
    a.host = host.host;
    (s.service == admin::SyncTermService::kTelnet ? a.telnetPort
     : s.service == admin::SyncTermService::kSsh  ? a.sshPort
                                                  : a.rloginPort) = s.port;
    if (!SetInternetAddress(e, a)) std::abort();
    entries.push_back(e);
    kept.push_back(&s);
    if (entries.size() == 2000) break;
  }
  const admin::SyncTermList again = admin::ReadSyncTermList(SyncTermListBytes(entries));
  if (!again.fileError.empty() || again.sections.size() != entries.size()) std::abort();
  std::set<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const admin::SyncTermSection& s = again.sections[i];
    if (!s.faults.empty()) std::abort();
    if (s.host != ReadInternetAddress(entries[i])->host || s.service != kept[i]->service || s.port != kept[i]->port)
      std::abort();
    if (s.comment != SyncTermText(entries[i].comment1)) std::abort();
    std::string folded = s.name;
    for (char& c : folded) c = LowerAscii(c);
    if (!names.insert(folded).second) std::abort();
  }

  MemoryFileSystem fs;
  CallState state;
  RefusingGate gate;
  BbsDataFile door(fs, state, gate);
  const admin::ImportResult result =
      admin::ImportSyncTermList(door, text, {.enteredBy = "Sysop", .today = 35000}, false);
  const std::string& dat = fs.files[kDataFileName];
  if (dat.size() % kEntrySize != 0 || dat.size() / kEntrySize != result.added) std::abort();
  return 0;
}
