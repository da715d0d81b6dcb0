// Standard error as the door's failure lines reach it on Linux: written at once, held while the
// console has the terminal standard error also shows (the console's screen would draw over them,
// and leaving full-screen mode wipes them), and never written onto the caller's own line.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace brelk {

class LinuxErrorStream : public std::ostream {
 public:
  explicit LinuxErrorStream(int fd);
  // Writes whatever is still held: by then the console has put the terminal back.
  ~LinuxErrorStream() override;
  LinuxErrorStream(const LinuxErrorStream&) = delete;
  LinuxErrorStream& operator=(const LinuxErrorStream&) = delete;

  // Lines wait from now on, until Release.
  void Hold();
  // Writes what waits; later lines go at once.
  void Release();
  // Nothing is written from now on (the descriptor is the caller's line).
  void Discard();
  bool Discarded() const { return buffer_.discarded; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd) : fd_(fd) {}
    void WriteOut();
    bool held = false;
    bool discarded = false;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    int fd_;
    std::string pending_;
  };
  Buffer buffer_;
};

// True when descriptors a and b are open on the same file: the same terminal (by its device, or
// the controlling terminal reached both by its own name and as /dev/tty), the same socket, pipe
// or file (by device and inode).
bool SameOpenFile(int a, int b);

}  // namespace brelk
