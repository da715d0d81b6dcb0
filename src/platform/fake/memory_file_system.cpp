// The in-memory file system's files, locks and fault hook.
#include "platform/fake/memory_file_system.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/run_time_error.h"

namespace brelk {

namespace {

class MemoryFile : public OpenFile {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(Data().size()); }
  FileVersion Version() override {
    const std::string& d = Data();
    FileVersion v;
    v.size = static_cast<std::int64_t>(d.size());
    v.modifiedNs = static_cast<std::int64_t>(std::hash<std::string>{}(d));
    return v;
  }
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    fs_.Note("read", path_);
    const std::string& d = Data();
    if (offset < 0) throw RunTimeError(err::kBadRecordNumber, "negative offset");
    if (static_cast<std::size_t>(offset) >= d.size()) return 0;
    const std::size_t n = std::min(out.size(), d.size() - static_cast<std::size_t>(offset));
    if (n > 0) std::memcpy(out.data(), d.data() + offset, n);  // an empty span may hold no pointer
    return n;
  }
  void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
    fs_.Note("write", path_);
    std::string& d = Data();
    const auto end = static_cast<std::size_t>(offset) + bytes.size();
    if (d.size() < end) d.resize(end, '\0');
    if (!bytes.empty()) std::memcpy(d.data() + offset, bytes.data(), bytes.size());
  }
  void Truncate(std::int64_t size) override {
    fs_.Note("truncate", path_);
    Data().resize(static_cast<std::size_t>(size), '\0');
  }
  void Sync() override { fs_.Note("sync", path_); }

 private:
  std::string& Data() {
    auto it = fs_.files.find(path_);
    if (it == fs_.files.end()) throw RunTimeError(err::kFileNotFound, path_ + " vanished");
    return it->second;
  }
  MemoryFileSystem& fs_;
  std::string path_;
};

}  // namespace

class MemoryFileLock : public FileLock {
 public:
  MemoryFileLock(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(path), file_(fs, std::move(path)) {}
  ~MemoryFileLock() override { fs_.held_.erase(path_); }
  OpenFile& LockedFile() override { return file_; }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  MemoryFile file_;
};

void MemoryFileSystem::Note(const std::string& op, const std::string& path) {
  ++counts[op];
  if (beforeOp) beforeOp(op, path);
}

std::unique_ptr<OpenFile> MemoryFileSystem::Open(const std::string& path, OpenMode mode) {
  Note("open", path);
  auto it = files.find(path);
  if (mode == OpenMode::kRead && it == files.end()) throw RunTimeError(err::kFileNotFound, path + " not found");
  if (mode == OpenMode::kCreateTruncate) files[path].clear();
  if (mode == OpenMode::kReadWrite) files.try_emplace(path);
  return std::make_unique<MemoryFile>(*this, path);
}

bool MemoryFileSystem::Exists(const std::string& pattern) {
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& f) { return fnmatch(pattern.c_str(), f.first.c_str(), 0) == 0; });
}

void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  Note("rename", from);
  auto it = files.find(from);
  if (it == files.end()) throw RunTimeError(err::kFileNotFound, from + " not found");
  std::string data = std::move(it->second);
  files.erase(it);
  files[to] = std::move(data);
}

void MemoryFileSystem::Remove(const std::string& path) {
  Note("remove", path);
  if (files.erase(path) == 0) throw RunTimeError(err::kFileNotFound, path + " not found");
}

std::unique_ptr<FileLock> MemoryFileSystem::LockExclusive(const std::string& path) {
  Note("lock", path);
  if (heldElsewhere.count(path) || held_.count(path))
    throw RunTimeError(err::kPermissionDenied, path + " is locked by another node");
  files.try_emplace(path);
  held_.insert(path);
  return std::make_unique<MemoryFileLock>(*this, path);
}

void MemoryFileSystem::Append(const std::string& path, std::string_view bytes) {
  Note("append", path);
  files[path].append(bytes);
}

void MemoryFileSystem::ReplaceWhole(const std::string& path, std::string_view bytes) {
  Note("replace", path);
  files[path] = std::string(bytes);
}

void MemoryFileSystem::ReplaceWholeFiles(std::span<const std::string> paths,
                                         const std::function<std::string_view(std::size_t)>& bytesOf) {
  std::vector<std::string> staged;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    Note("replace", paths[k]);
    staged.emplace_back(bytesOf(k));
  }
  for (std::size_t k = 0; k < paths.size(); ++k) files[paths[k]] = std::move(staged[k]);
}

int MemoryFileSystem::RemoveStaleTemporaries(std::span<const std::string> paths) {
  int removed = 0;
  for (const std::string& path : paths) removed += RemoveStaleTemporariesOf(path);
  return removed;
}

int MemoryFileSystem::RemoveStaleTemporariesOf(const std::string& path) {
  Note("tidy", path);
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string_view base = std::string_view(path).substr(directory.size());
  int removed = 0;
  for (auto it = files.begin(); it != files.end();) {
    const std::string_view name = std::string_view(it->first).substr(std::min(directory.size(), it->first.size()));
    const bool beside = it->first.starts_with(directory) && name.find('/') == std::string_view::npos;
    const std::optional<std::int32_t> pid = beside ? ReplaceWholeTemporaryPid(name, base) : std::nullopt;
    if (pid && !runningPids.count(*pid)) {
      it = files.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

bool MemoryFileSystem::CreateEmptyIfAbsent(const std::string& path) {
  Note("create", path);
  return files.try_emplace(path).second;
}

std::string MemoryFileSystem::ReadWhole(const std::string& path) {
  Note("open", path);
  auto it = files.find(path);
  if (it == files.end()) throw RunTimeError(err::kFileNotFound, path + " not found");
  return it->second;
}

}  // namespace brelk
