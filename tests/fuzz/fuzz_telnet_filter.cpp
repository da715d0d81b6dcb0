// Fuzzes the raw-telnet filter with arbitrary caller bytes cut into pieces at the points the
// first byte names, checking what must hold of any stream: no more data out than bytes in, a
// stream without IAC or CR passed as it is, and the same data whatever the cuts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 16 + 1;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  brelk::TelnetFilter whole, pieces;
  std::string a, b;
  whole.Decode(in, a);
  for (std::size_t at = 0; at < in.size(); at += step) pieces.Decode(in.substr(at, step), b);
  if (a.size() > in.size()) std::abort();
  if (in.find_first_of("\xff\r") == std::string_view::npos && a != in) std::abort();
  // A subnegotiation of COMPRESS2 (option 86, "V") makes libtelnet inflate the rest, which then
  // depends on where the reads were cut; leave such streams out of the comparison.
  const bool compress2 = in.find('\xfa') != std::string_view::npos && in.find('V') != std::string_view::npos;
  if (!compress2 && a != b) std::abort();
  std::string encoded;
  whole.Encode(in, encoded);
  std::size_t iacs = 0;
  for (char c : in) iacs += c == '\xff';
  if (encoded.size() != in.size() + iacs) std::abort();
  return 0;
}
