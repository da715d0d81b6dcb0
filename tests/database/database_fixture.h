// Shared helpers of the database tests: a lock-retry gate that counts and can be told to refuse,
// entries built from the fields the indexes use, and a data file built from such entries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/bbs_entry.h"
#include "database/data_file.h"
#include "platform/fake/memory_file_system.h"
#include "core/run_time_error.h"
#include "core/call_state.h"

namespace brelk::testing {

class CountingGate : public LockRetryGate {
 public:
  bool RetryAfterLock() override {
    ++retries;
    if (retries > allowed) return false;
    if (onRetry) onRetry();
    return true;
  }
  int retries = 0;
  int allowed = 10;
  std::function<void()> onRetry;
};

inline BbsEntry MakeEntry(std::string name, std::string phone = "555-0100", std::int32_t updated = 35000,
                          std::int32_t maxBaud = 14400, std::int16_t entryId = 0) {
  BbsEntry e;
  e.entryId = entryId;
  e.bbsName = std::move(name);
  e.node1Phone = std::move(phone);
  e.updated = updated;
  e.maxBaud = maxBaud;
  return e;
}

// The entry as a record stores it: text fields at full width.
inline BbsEntry Stored(const BbsEntry& e) { return DecodeEntry(EncodeEntry(e)); }

inline std::string EncodeAll(const std::vector<BbsEntry>& entries) {
  std::string out;
  for (const BbsEntry& e : entries) {
    const EntryBytes bytes = EncodeEntry(e);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

inline codec::Bytes AsBytes(const std::string& s) {
  return codec::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The record numbers of an index file's bytes, in order, as written (no checking).
inline std::vector<int> IndexNumbers(const std::string& bytes) {
  std::vector<int> out;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) out.push_back(codec::GetInt16(AsBytes(bytes), k));
  return out;
}

struct MemoryDatabase {
  MemoryFileSystem files;
  CallState state;
  CountingGate gate;
  BbsDataFile data{files, state, gate};

  void Store(const std::vector<BbsEntry>& entries) { files.files[kDataFileName] = EncodeAll(entries); }
};

}  // namespace brelk::testing
