// A fresh directory under $TMPDIR (or /tmp) for the tests that need real files, removed with
// everything in it at the end; and a helper to read a file whole without the door's code.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace brelk::testing {

class TempDirectory {
 public:
  TempDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brelk-db-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  bool Has(const std::string& name) const { return std::filesystem::exists(File(name)); }
  // In one read: a byte-at-a-time copy of a 20,000-entry list takes a second in a sanitizer
  // build, where test code is not optimised, and the kill test reads one after every stop.
  // "" when the file is absent.
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary | std::ios::ate);
    if (!in) return "";
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Names in the directory that start with a dot: temporary files of a replacement.
  int HiddenFiles() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(path_)) n += e.path().filename().string()[0] == '.';
    return n;
  }
  void Clear() const {
    for (const auto& e : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(e.path());
  }

 private:
  std::string path_;
};

}  // namespace brelk::testing
