// Fuzzes the console key decoder: any bytes, fed in pieces, give keys and then, once flushed,
// leave nothing held; Alt keys always carry a scan code.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/console_key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 8 + 1;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  brelk::ConsoleKeyDecoder decoder(data[0] & 0x80);
  std::size_t keys = 0;
  for (std::size_t at = 0; at < in.size(); at += step) {
    decoder.Feed(in.substr(at, step));
    while (const auto key = decoder.Next(false)) {
      if (key->alt && key->scan == 0) std::abort();
      ++keys;
    }
  }
  while (const auto key = decoder.Next(true)) ++keys;
  if (decoder.Incomplete() || keys > in.size()) std::abort();
  return 0;
}
