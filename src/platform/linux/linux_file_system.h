// The file system on Linux: plain descriptors with pread/pwrite, fcntl locks on dedicated lock
// files, and whole-file replacement by write-to-temporary, fsync, rename and directory fsync.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace brelk {

class LinuxFileSystem : public FileSystem {
 public:
  // Relative names are taken in directory; empty means the current directory, as the door runs.
  explicit LinuxFileSystem(std::string directory = "");

  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override;
  // A missing name, or a missing directory on its way, is false; a directory that cannot be read
  // or searched, or a path component that is a file, throws RunTimeError (75, 76, ...).
  bool Exists(const std::string& pattern) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  std::unique_ptr<FileLock> LockExclusive(const std::string& path) override;
  void Append(const std::string& path, std::string_view bytes) override;
  void ReplaceWhole(const std::string& path, std::string_view bytes) override;
  void ReplaceWholeFiles(std::span<const std::string> paths,
                         const std::function<std::string_view(std::size_t)>& bytesOf) override;
  // A process is gone when kill(pid, 0) answers ESRCH; EPERM (another user's process) is alive.
  using FileSystem::RemoveStaleTemporaries;
  int RemoveStaleTemporaries(std::span<const std::string> paths) override;
  bool CreateEmptyIfAbsent(const std::string& path) override;
  std::string ReadWhole(const std::string& path) override;

  // Crash tests only: runs before each system call that changes a file ("create", "write",
  // "fsync", "rename", "fsync-dir", "unlink", "truncate", "append"), with the path it acts on
  // (a temporary's own path for the steps that act on it),
  // so a test can stop the process between any two of them.
  std::function<void(const char* step, const std::string& path)> beforeStep;

 private:
  std::string Resolve(const std::string& path) const;
  void Step(const char* step, const std::string& path) const;
  void SyncDirectoryOf(const std::string& resolvedPath) const;
  // A temporary beside the file it will replace, written and still open (fd) until it is synced.
  struct Temporary {
    std::string path;
    int fd = -1;
  };
  // Creates a new temporary beside resolved and writes bytes to it, not yet synced.
  Temporary WriteTemporary(const std::string& resolved, const std::string& path, std::string_view bytes);
  // Syncs temp and closes it (fd is -1 afterwards, whether or not this throws).
  void SyncAndClose(Temporary& temp) const;

  std::string directory_;
  std::uint64_t tempCounter_ = 0;  // makes each temporary name of this process unique
};

}  // namespace brelk
