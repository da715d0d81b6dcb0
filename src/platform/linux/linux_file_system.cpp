// Linux file access for the door. Every call that can be interrupted by a signal is restarted on
// EINTR; every failure is thrown through ThrowErrno so it is logged under its run-time error number.
#include "platform/linux/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/run_time_error.h"

namespace brelk {

namespace {

// Closes a descriptor without letting close() overwrite the errno that is about to be reported.
void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0666) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void FsyncRetrying(int fd, const std::string& what) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) ThrowErrno("syncing " + what);
  }
}

// Writes all of bytes at offset (or at the end for an O_APPEND descriptor when offset < 0).
void WriteAll(int fd, std::int64_t offset, const std::uint8_t* data, std::size_t size, const std::string& what) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("writing " + what);
    }
    if (n == 0) throw RunTimeError(err::kDiskFull, "writing " + what + ": nothing written");
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset >= 0) offset += n;
  }
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first error glob met opening a directory, other than its absence. glob's callback takes no
// context, so the note is kept per thread for the one glob call running on it.
thread_local int tGlobError = 0;

int NoteGlobError(const char*, int error) {
  if (tGlobError == 0 && error != ENOENT) tGlobError = error;
  return 0;  // go on: another directory may still match
}

// The one name a glob pattern matches when each special character in it is bracket-quoted as
// GlobQuoted writes it ("[*]"); nothing when the pattern can match other names.
std::optional<std::string> LiteralName(std::string_view pattern) {
  std::string name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '?') return std::nullopt;
    if (c == '[') {
      const bool single = i + 2 < pattern.size() && pattern[i + 2] == ']' && pattern[i + 1] != '!' &&
                          pattern[i + 1] != '^' && pattern[i + 1] != ']' && pattern[i + 1] != '/';
      if (!single) return std::nullopt;
      name += pattern[i + 1];
      i += 2;
    } else {
      name += c;
    }
  }
  return name;
}

class LinuxOpenFile : public OpenFile {
 public:
  LinuxOpenFile(int fd, std::string path, std::function<void(const char*, const std::string&)> step)
      : fd_(fd), path_(std::move(path)), step_(std::move(step)) {}
  ~LinuxOpenFile() override { ::close(fd_); }
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  std::int64_t Size() override { return Stat().st_size; }

  FileVersion Version() override {
    const struct stat st = Stat();
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
  }

  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    if (offset < 0) throw RunTimeError(err::kBadRecordNumber, path_ + ": negative offset");
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("reading " + path_);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset < 0) throw RunTimeError(err::kBadRecordNumber, path_ + ": negative offset");
    Step("write");
    WriteAll(fd_, offset, bytes.data(), bytes.size(), path_);
  }

  void Truncate(std::int64_t size) override {
    Step("truncate");
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) ThrowErrno("truncating " + path_);
    }
  }

  void Sync() override {
    Step("fsync");
    FsyncRetrying(fd_, path_);
  }

 private:
  struct stat Stat() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) ThrowErrno("measuring " + path_);
    return st;
  }
  void Step(const char* step) const {
    if (step_) step_(step, path_);
  }
  int fd_;
  std::string path_;
  std::function<void(const char*, const std::string&)> step_;
};

// The lock lives as long as this one descriptor, which the open lock file owns: closing any
// other descriptor of the lock file in this process does not drop an open-file-description lock.
class LinuxFileLock : public FileLock {
 public:
  explicit LinuxFileLock(std::unique_ptr<LinuxOpenFile> file) : file_(std::move(file)) {}
  OpenFile& LockedFile() override { return *file_; }

 private:
  std::unique_ptr<LinuxOpenFile> file_;
};

}  // namespace

LinuxFileSystem::LinuxFileSystem(std::string directory) : directory_(std::move(directory)) {}

std::string LinuxFileSystem::Resolve(const std::string& path) const {
  if (directory_.empty() || (!path.empty() && path.front() == '/')) return path;
  return directory_ + "/" + path;
}

void LinuxFileSystem::Step(const char* step, const std::string& path) const {
  if (beforeStep) beforeStep(step, path);
}

void LinuxFileSystem::SyncDirectoryOf(const std::string& resolvedPath) const {
  const std::string dir = DirectoryOf(resolvedPath);
  Step("fsync-dir", dir);
  const int fd = OpenRetrying(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) ThrowErrno("opening directory " + dir);
  while (::fsync(fd) != 0) {
    // Some file systems cannot sync a directory; the rename itself has still happened.
    if (errno == EINVAL || errno == EROFS) break;
    if (errno != EINTR) {
      CloseKeepingErrno(fd);
      ThrowErrno("syncing directory " + dir);
    }
  }
  ::close(fd);
}

std::unique_ptr<OpenFile> LinuxFileSystem::Open(const std::string& path, OpenMode mode) {
  const std::string resolved = Resolve(path);
  int flags = O_RDONLY;
  if (mode == OpenMode::kReadWrite) flags = O_RDWR | O_CREAT;
  if (mode == OpenMode::kCreateTruncate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
    Step("create", resolved);
  }
  const int fd = OpenRetrying(resolved, flags);
  if (fd < 0) ThrowErrno("opening " + path);
  return std::make_unique<LinuxOpenFile>(fd, resolved, beforeStep);
}

bool LinuxFileSystem::Exists(const std::string& pattern) {
  const std::string full = directory_.empty() || (!pattern.empty() && pattern.front() == '/')
                               ? pattern
                               : GlobQuoted(directory_) + "/" + pattern;
  glob_t found{};
  tGlobError = 0;
  const int rc = ::glob(full.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, NoteGlobError, &found);
  const bool any = rc == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  if (rc == GLOB_NOSPACE) throw RunTimeError(err::kOutOfMemory, "searching for " + pattern);
  if (any) return true;
  // No match is "not there" only when every directory on the way could be read. glob reports
  // the directories it failed to open, but neither a component that is a file (ENOTDIR) nor a
  // literal name it could not look up, so a directory part without wildcards is tried here.
  if (tGlobError != 0) {
    errno = tGlobError;
    ThrowErrno("searching for " + pattern);
  }
  const auto slash = full.rfind('/');
  const std::optional<std::string> dir =
      slash == std::string::npos ? std::optional<std::string>(".") : LiteralName(full.substr(0, slash));
  if (!dir) return false;
  const std::string dirPath = dir->empty() ? "/" : *dir;
  const std::optional<std::string> name = LiteralName(slash == std::string::npos ? full : full.substr(slash + 1));
  bool reachable;
  if (name) {
    struct stat st;
    reachable = ::lstat((dirPath + "/" + *name).c_str(), &st) == 0;
  } else {
    const int fd = OpenRetrying(dirPath, O_RDONLY | O_DIRECTORY);
    reachable = fd >= 0;
    if (reachable) ::close(fd);
  }
  if (!reachable && errno != ENOENT) ThrowErrno("searching for " + pattern);
  return false;
}

void LinuxFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string resolvedFrom = Resolve(from);
  const std::string resolvedTo = Resolve(to);
  Step("rename", resolvedFrom);
  if (::rename(resolvedFrom.c_str(), resolvedTo.c_str()) != 0) ThrowErrno("renaming " + from + " to " + to);
  SyncDirectoryOf(resolvedTo);
}

void LinuxFileSystem::Remove(const std::string& path) {
  const std::string resolved = Resolve(path);
  Step("unlink", resolved);
  if (::unlink(resolved.c_str()) != 0) ThrowErrno("deleting " + path);
}

std::unique_ptr<FileLock> LinuxFileSystem::LockExclusive(const std::string& path) {
  const std::string resolved = Resolve(path);
  const int fd = OpenRetrying(resolved, O_RDWR | O_CREAT);
  if (fd < 0) ThrowErrno("opening lock file " + path);
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however long it grows
  whole.l_pid = 0;  // must be 0 for an open-file-description lock
  // An open-file-description lock conflicts with classic POSIX locks of other processes and also
  // with a second lock taken in this same process; a kernel without it gets the classic lock.
  int command = F_OFD_SETLK;
  for (;;) {
    if (::fcntl(fd, command, &whole) == 0)
      return std::make_unique<LinuxFileLock>(std::make_unique<LinuxOpenFile>(fd, resolved, beforeStep));
    if (errno == EINTR) continue;
    if (errno == EINVAL && command == F_OFD_SETLK) {
      command = F_SETLK;
      continue;
    }
    if (errno == EAGAIN || errno == EACCES) {
      ::close(fd);
      throw RunTimeError(err::kPermissionDenied, path + " is locked by another node");
    }
    CloseKeepingErrno(fd);
    ThrowErrno("locking " + path);
  }
}

void LinuxFileSystem::Append(const std::string& path, std::string_view bytes) {
  const std::string resolved = Resolve(path);
  Step("append", resolved);
  const int fd = OpenRetrying(resolved, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) ThrowErrno("opening " + path + " to append");
  try {
    WriteAll(fd, -1, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

LinuxFileSystem::Temporary LinuxFileSystem::WriteTemporary(const std::string& resolved, const std::string& path,
                                                           std::string_view bytes) {
  // Hidden, and unique to this process and call, so that no wildcard search for the real name
  // sees it and two nodes never write the same temporary file. A name that is taken already was
  // left by a killed process that had this pid before us (it stays while our pid is alive, see
  // RemoveStaleTemporaries): the next count is taken instead.
  Temporary temp;
  do {
    temp.path = DirectoryOf(resolved) + "/" + ReplaceWholeTemporaryName(BaseNameOf(resolved), ::getpid(), tempCounter_++);
    Step("create", temp.path);
    temp.fd = OpenRetrying(temp.path, O_WRONLY | O_CREAT | O_EXCL);
  } while (temp.fd < 0 && errno == EEXIST);
  if (temp.fd < 0) ThrowErrno("creating a temporary file for " + path);
  try {
    // The new file keeps the permissions of the one it replaces, so nodes running under other
    // users can still open it.
    struct stat old;
    if (::stat(resolved.c_str(), &old) == 0) ::fchmod(temp.fd, old.st_mode & 07777);
    Step("write", temp.path);
    WriteAll(temp.fd, 0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), temp.path);
    // Its bytes start on their way to the disk now, while the next file is still being built; the
    // sync later waits for them. Only a hint: a failure shows at that sync.
    ::sync_file_range(temp.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  } catch (...) {
    ::close(temp.fd);
    ::unlink(temp.path.c_str());
    throw;
  }
  return temp;
}

void LinuxFileSystem::SyncAndClose(Temporary& temp) const {
  const int fd = std::exchange(temp.fd, -1);
  try {
    Step("fsync", temp.path);
    FsyncRetrying(fd, temp.path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Linux releases the descriptor even when close() reports EINTR; the data is already synced.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno("closing " + temp.path);
}

void LinuxFileSystem::ReplaceWhole(const std::string& path, std::string_view bytes) {
  const std::string paths[] = {path};
  ReplaceWholeFiles(paths, [bytes](std::size_t) { return bytes; });
}

void LinuxFileSystem::ReplaceWholeFiles(std::span<const std::string> paths,
                                        const std::function<std::string_view(std::size_t)>& bytesOf) {
  std::vector<std::string> resolved;
  std::vector<Temporary> temps;
  const auto removeTemporariesFrom = [&](std::size_t first) {
    const int saved = errno;
    for (std::size_t k = first; k < temps.size(); ++k) {
      if (temps[k].fd >= 0) ::close(temps[k].fd);
      ::unlink(temps[k].path.c_str());
    }
    errno = saved;
  };
  // All written first, then all synced: the syncs after the first find less of the journal left
  // to commit than when each file is written just before its own sync.
  try {
    for (std::size_t k = 0; k < paths.size(); ++k) {
      resolved.push_back(Resolve(paths[k]));
      temps.push_back(WriteTemporary(resolved[k], paths[k], bytesOf(k)));
    }
    for (Temporary& temp : temps) SyncAndClose(temp);
  } catch (...) {
    removeTemporariesFrom(0);
    throw;
  }
  for (std::size_t k = 0; k < temps.size(); ++k) {
    Step("rename", temps[k].path);
    if (::rename(temps[k].path.c_str(), resolved[k].c_str()) != 0) {
      removeTemporariesFrom(k);
      ThrowErrno("renaming the new " + paths[k] + " into place");
    }
  }
  // One sync per directory the files are in, after all the renames: a directory sync makes every
  // rename done in it durable at once.
  std::vector<std::string> directories;
  for (const std::string& r : resolved) {
    std::string dir = DirectoryOf(r);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) {
      SyncDirectoryOf(r);
      directories.push_back(std::move(dir));
    }
  }
}

int LinuxFileSystem::RemoveStaleTemporaries(std::span<const std::string> paths) {
  // The base names looked for, by directory, so each directory is read once.
  std::vector<std::pair<std::string, std::vector<std::string>>> byDirectory;
  for (const std::string& path : paths) {
    const std::string resolved = Resolve(path);
    std::string dir = DirectoryOf(resolved);
    auto it = std::find_if(byDirectory.begin(), byDirectory.end(), [&](const auto& d) { return d.first == dir; });
    if (it == byDirectory.end()) it = byDirectory.insert(byDirectory.end(), {std::move(dir), {}});
    it->second.push_back(BaseNameOf(resolved));
  }
  int removed = 0;
  for (const auto& [dir, bases] : byDirectory) {
    DIR* const listing = ::opendir(dir.c_str());
    if (listing == nullptr) continue;  // a missing directory holds none; an unreadable one keeps them
    std::vector<std::string> stale;
    // readdir reports an error only as the end of the listing: what was read so far is handled.
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.') continue;  // every temporary's name is hidden
      for (const std::string& base : bases) {
        const std::optional<std::int32_t> pid = ReplaceWholeTemporaryPid(entry->d_name, base);
        if (pid && ::kill(*pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
        if (pid) break;
      }
    }
    ::closedir(listing);
    for (const std::string& name : stale) {
      const std::string full = dir + "/" + name;
      Step("unlink", full);
      if (::unlink(full.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

bool LinuxFileSystem::CreateEmptyIfAbsent(const std::string& path) {
  const std::string resolved = Resolve(path);
  struct stat st;
  if (::lstat(resolved.c_str(), &st) == 0) return false;
  if (errno != ENOENT) ThrowErrno("looking for " + path);
  Step("create", resolved);
  const int fd = OpenRetrying(resolved, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    // Made by someone else in between, who syncs it.
    if (errno == EEXIST) return false;
    ThrowErrno("creating " + path);
  }
  ::close(fd);
  // Nothing is written to the file: the directory entry is all there is to make durable.
  SyncDirectoryOf(resolved);
  return true;
}

std::string LinuxFileSystem::ReadWhole(const std::string& path) {
  const std::string resolved = Resolve(path);
  const int fd = OpenRetrying(resolved, O_RDONLY);
  if (fd < 0) ThrowErrno("opening " + path);
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      CloseKeepingErrno(fd);
      ThrowErrno("reading " + path);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace brelk
