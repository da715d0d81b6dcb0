// A file system in memory for tests, with a hook that runs before every operation so a test can
// make the Nth write, rename or sync fail, or hold a lock as another node would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace brelk {

class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override;
  bool Exists(const std::string& pattern) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  std::unique_ptr<FileLock> LockExclusive(const std::string& path) override;
  void Append(const std::string& path, std::string_view bytes) override;
  // Writes no temporary: the replacement is a single step here. Temporaries a test plants in
  // files are what RemoveStaleTemporaries acts on.
  void ReplaceWhole(const std::string& path, std::string_view bytes) override;
  // One "replace" step per file, in order; the files change only once every step has passed, as
  // a failure before the renames leaves them all as they were.
  void ReplaceWholeFiles(std::span<const std::string> paths,
                         const std::function<std::string_view(std::size_t)>& bytesOf) override;
  // Removes the planted temporaries of each path whose pid is not in runningPids; one "tidy" step
  // per path.
  using FileSystem::RemoveStaleTemporaries;
  int RemoveStaleTemporaries(std::span<const std::string> paths) override;
  bool CreateEmptyIfAbsent(const std::string& path) override;
  std::string ReadWhole(const std::string& path) override;

  // Direct access for tests.
  std::map<std::string, std::string> files;
  // Lock files held by "another node": locking them throws error 70.
  std::set<std::string> heldElsewhere;
  // The processes RemoveStaleTemporaries takes for alive; every other pid is gone.
  std::set<std::int32_t> runningPids;
  // An open file's Version() is its size and a hash of its bytes, so a test that rewrites a file
  // in files directly is seen to have changed it.
  // Runs before each operation with its name ("open", "read", "write", "truncate", "sync",
  // "rename", "remove", "lock", "append", "replace", "tidy", "create") and path; it may throw to
  // inject a fault.
  std::function<void(const std::string& op, const std::string& path)> beforeOp;
  // Counts of operations by name.
  std::map<std::string, int> counts;

  void Note(const std::string& op, const std::string& path);

 private:
  int RemoveStaleTemporariesOf(const std::string& path);
  std::set<std::string> held_;
  friend class MemoryFileLock;
};

}  // namespace brelk
