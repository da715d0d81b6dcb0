// The changes themselves: the record read, changed and rewritten by entryId in one hold of the
// lock, and the indexes rebuilt after, as the door's edit does (a rewrite marks them stale).
#include "admin/address_edit.h"

#include <algorithm>

#include "admin/list_import.h"
#include "database/address_text.h"
#include "database/index_files.h"

namespace brelk::admin {

namespace {

// Reserved bytes holding something, but no address this door wrote: another program's data.
bool HoldsOtherData(const BbsEntry& e) {
  return !ReadInternetAddress(e) && std::any_of(e.reserved.begin(), e.reserved.end(), [](std::uint8_t b) { return b != 0; });
}

constexpr char kOtherData[] =
    "its reserved bytes hold data that is not an address (another program may have written them)";

}  // namespace

AddressEdit SetEntryAddress(BbsDataFile& data, std::int16_t entryId, const AddressChange& change) {
  AddressEdit edit;
  data.WithDataLock([&](const DataFileLock& lock) {
    const std::int32_t r = data.FindEntryId(lock, entryId);
    if (r == 0) return;
    BbsEntry e = DecodeEntry(data.Contents(lock)->Record(r));
    edit.name = e.bbsName;
    const std::optional<InternetAddress> own = ReadInternetAddress(e);
    auto refuse = [&](std::string problem) {
      edit.outcome = AddressEdit::Outcome::kRefused;
      edit.problem = std::move(problem);
      edit.after = own;
    };
    if (change.clear) {
      edit.outcome = AddressEdit::Outcome::kUnchanged;
      if (!own && !HoldsOtherData(e)) return;
      ClearInternetAddress(e);
    } else {
      if (HoldsOtherData(e)) return refuse(std::string(kOtherData) + "; --clear-address removes them first");
      InternetAddress a = own.value_or(InternetAddress{});
      if (change.host) {
        const ParsedHost host = ParseBareHost(*change.host);
        if (!host.problem.empty()) return refuse("--host: " + host.problem);
        a.host = host.host;
      } else if (!own) {
        return refuse("the entry has no address yet: give its host with --host");
      }
      const bool anyPort = change.telnetPort || change.sshPort || change.rloginPort;
      if (change.telnetPort) a.telnetPort = *change.telnetPort;
      if (change.sshPort) a.sshPort = *change.sshPort;
      if (change.rloginPort) a.rloginPort = *change.rloginPort;
      if (!own && !anyPort) a.telnetPort = kTelnetDefaultPort;
      if (a.telnetPort == 0 && a.sshPort == 0 && a.rloginPort == 0)
        return refuse("the address would offer no service; --clear-address removes it");
      edit.outcome = AddressEdit::Outcome::kUnchanged;
      edit.after = a;
      if (own && a == *own) return;
      // The change touched only the host and ports, so past here one of them differs (or the
      // address is new): the results were of the address as it was checked, and this one is not
      // known yet.
      a.lastAnswered = a.lastChecked = 0;
      a.lastOutcome = CheckOutcome::kNone;
      if (!SetInternetAddress(e, a)) return refuse("the address cannot be kept");
      edit.after = a;
    }
    if (!data.RewriteEntryIfSame(lock, r, entryId, e)) {
      edit.outcome = AddressEdit::Outcome::kNoSuchEntry;
      return;
    }
    RebuildIndexes(data, lock);
    edit.outcome = AddressEdit::Outcome::kChanged;
  });
  return edit;
}

std::vector<PhoneAddress> ConvertPhoneAddresses(BbsDataFile& data, bool dryRun) {
  std::vector<PhoneAddress> found;
  auto work = [&](const DataFileLock* lock) {
    if (!data.files().Exists(GlobQuoted(kDataFileName))) return;
    std::vector<std::pair<std::int32_t, BbsEntry>> changed;
    BbsEntry e;
    data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      DecodeEntryInto(rec, e);
      if (ReadInternetAddress(e)) return;
      const std::optional<InternetAddress> a = AddressForChecks(e);
      if (!a) return;
      // The checks read node 1 first; the field is node 1's when node 1 alone gives the address.
      BbsEntry node1Only = e;
      node1Only.node2Phone.clear();
      const bool node1 = AddressForChecks(node1Only) == a;
      PhoneAddress p{.entryId = e.entryId, .name = e.bbsName, .field = node1 ? "node1_phone" : "node2_phone",
                     .phoneText = node1 ? e.node1Phone : e.node2Phone, .address = *a, .moved = false, .why = {}};
      if (HoldsOtherData(e)) {
        p.why = kOtherData;
      } else if (SetInternetAddress(e, *a)) {
        p.moved = true;
        changed.emplace_back(r, e);
      }
      found.push_back(std::move(p));
    });
    if (lock == nullptr) return;
    std::size_t k = 0;
    bool wrote = false;
    for (PhoneAddress& p : found) {
      if (!p.moved) continue;
      const auto& [r, entry] = changed[k++];
      if (data.RewriteEntryIfSame(*lock, r, p.entryId, entry)) {
        wrote = true;
      } else {
        p.moved = false;
        p.why = "the entry is no longer where it was read";
      }
    }
    if (wrote) RebuildIndexes(data, *lock);
  };
  if (dryRun)
    work(nullptr);
  else
    data.WithDataLock([&](const DataFileLock& lock) { work(&lock); });
  return found;
}

}  // namespace brelk::admin
