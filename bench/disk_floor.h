// What the disk itself costs for a change of the BBS list, with nothing of the door's own: plain
// system calls that read BRELK.DAT once into memory already in use, and write and sync just the
// bytes a change must leave on the disk. The benchmarks hold the door's operations against these
// floors in the same iterations.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace brelk::bench {

class DiskFloor {
 public:
  explicit DiskFloor(std::string dir) : dir_(std::move(dir)) {}

  // One read of the whole file, into a buffer kept from the last time (no fresh pages).
  void ReadWhole(const std::string& name) {
    const int fd = Open(name, O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (buffer_.size() < static_cast<std::size_t>(size)) buffer_.resize(static_cast<std::size_t>(size));
    if (::pread(fd, buffer_.data(), static_cast<std::size_t>(size), 0) != size) throw std::runtime_error("pread " + name);
    ::close(fd);
  }
  const std::vector<char>& buffer() const { return buffer_; }

  // The file made to hold exactly size bytes (of data, taken from the buffer where it is long
  // enough), written in one call and synced.
  void WriteSynced(const std::string& name, const char* data, std::size_t size) {
    const int fd = Open(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) throw std::runtime_error("write " + name);
    if (::fsync(fd) != 0) throw std::runtime_error("fsync " + name);
    ::close(fd);
  }
  void WriteSynced(const std::string& name, std::size_t size) {
    if (filler_.size() < size) filler_.resize(size, 'x');
    WriteSynced(name, filler_.data(), size);
  }
  void AppendSynced(const std::string& name, const char* data, std::size_t size) {
    const int fd = Open(name, O_WRONLY | O_APPEND);
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) throw std::runtime_error("append " + name);
    if (::fsync(fd) != 0) throw std::runtime_error("fsync " + name);
    ::close(fd);
  }
  void Rename(const std::string& from, const std::string& to) {
    if (::rename(Path(from).c_str(), Path(to).c_str()) != 0) throw std::runtime_error("rename " + from);
  }
  void SyncDirectory() {
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("fsync " + dir_);
    ::close(fd);
  }

 private:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  int Open(const std::string& name, int flags) {
    const int fd = ::open(Path(name).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("open " + name);
    return fd;
  }
  std::string dir_;
  std::vector<char> buffer_, filler_;
};

}  // namespace brelk::bench
