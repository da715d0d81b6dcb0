// All file access of the door, behind one interface so that tests can make it fail at a chosen
// operation. Failures are thrown as RunTimeError with their run-time error number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brelk {

// What tells one state of a file from another without reading it: which file it is (device and
// inode) and its size and modification and change times. Two equal versions of one path are the
// same bytes unless something rewrote the file in place, at the same length, within one tick of
// the file system's clock; writers that can do that keep a change count of their own as well
// (BRELK.LCK's, see data_file_lock.h).
struct FileVersion {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual std::int64_t Size() = 0;
  virtual FileVersion Version() = 0;
  // Reads up to out.size() bytes at offset; returns how many were read (short at end of file).
  virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;
  virtual void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual void Truncate(std::int64_t size) = 0;
  // Flushes written data to the disk.
  virtual void Sync() = 0;
};

// An exclusive lock on a lock file, held until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // The lock file itself, open for reading and writing while the lock is held: what the holders
  // keep in it (BRELK.LCK's change count) is read and written through this.
  virtual OpenFile& LockedFile() = 0;
};

enum class OpenMode {
  kRead,          // must exist
  kReadWrite,     // created empty when absent
  kCreateTruncate // created or emptied
};

// The pattern for FileSystem::Exists that matches text literally: glob's special characters
// ("*", "?", "[") are bracket-quoted.
std::string GlobQuoted(std::string_view text);

// The hidden name ReplaceWhole writes a file's new bytes under, beside it, before the rename:
// "." baseName "." pid "." n ".tmp", n counting the replacements of that process. Unique to one
// replacement of one process, and hidden from every wildcard search for the real name.
std::string ReplaceWholeTemporaryName(std::string_view baseName, std::int32_t pid, std::uint64_t n);
// The pid in name when name is exactly such a temporary of baseName, as ReplaceWholeTemporaryName
// writes it (decimal numbers without leading zeros, a pid of 1 or more); nothing for any other name,
// so no file of another shape, or of another base name, is ever taken for one.
std::optional<std::int32_t> ReplaceWholeTemporaryPid(std::string_view name, std::string_view baseName);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) = 0;
  // True when at least one directory entry matches (wildcards allowed).
  virtual bool Exists(const std::string& pattern) = 0;
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
  // Takes an exclusive lock on the lock file at path (created when absent). A lock held by
  // another process throws RunTimeError 70 at once, for the error trap's retry rule.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& path) = 0;
  // Appends bytes to a file, creating it when absent.
  virtual void Append(const std::string& path, std::string_view bytes) = 0;
  // Writes a whole file under a temporary name, syncs it and renames it over path, so that a
  // reader sees the old file or the new one, never a part.
  virtual void ReplaceWhole(const std::string& path, std::string_view bytes) = 0;
  // ReplaceWhole for several files with one directory sync for all of them: each new file is
  // written under its temporary name and synced, then all are renamed into place in the order of
  // paths, then their directory is synced. Wherever a crash stops this each file is its old self
  // or its new one, and all are durable on return; a failure before the renames leaves every file
  // as it was. bytesOf(k) is asked for file k's bytes when file k is the next to be written (they
  // need to stay valid only until the next call), so a producer may still be making later ones.
  virtual void ReplaceWholeFiles(std::span<const std::string> paths,
                                 const std::function<std::string_view(std::size_t)>& bytesOf) = 0;
  // Removes the temporaries of ReplaceWhole(path, ...) beside each of paths whose process is gone:
  // what a writer killed between its create and its rename leaves. A temporary of a process that
  // is alive on this machine is never touched. Best effort: a directory that cannot be read, or a
  // file that cannot be removed, is left as it is (it costs disk space, nothing else). Paths in
  // one directory cost one reading of it. Returns how many were removed. The caller decides when
  // no live writer can be between the two steps.
  virtual int RemoveStaleTemporaries(std::span<const std::string> paths) = 0;
  int RemoveStaleTemporaries(const std::string& path) { return RemoveStaleTemporaries(std::span(&path, 1)); }
  // Creates path empty when nothing is there, and makes its directory entry durable (the
  // directory is synced) before returning; when it exists already nothing is written or synced.
  // True when it was created.
  virtual bool CreateEmptyIfAbsent(const std::string& path) = 0;
  virtual std::string ReadWhole(const std::string& path) = 0;
};

}  // namespace brelk
