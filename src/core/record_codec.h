// Fixed-record fields: little-endian two's-complement integers and blank-padded text at fixed
// offsets. Every record of every file goes through these; nothing is read into a struct.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brelk::codec {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

inline std::int16_t GetInt16(Bytes rec, std::size_t off) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rec[off] | (rec[off + 1] << 8)));
}

inline void PutInt16(MutableBytes rec, std::size_t off, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  rec[off] = static_cast<std::uint8_t>(u & 0xFF);
  rec[off + 1] = static_cast<std::uint8_t>(u >> 8);
}

inline std::int32_t GetInt32(Bytes rec, std::size_t off) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | rec[off + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(u);
}

inline void PutInt32(MutableBytes rec, std::size_t off, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (std::size_t i = 0; i < 4; ++i, u >>= 8) rec[off + i] = static_cast<std::uint8_t>(u & 0xFF);
}

// The field's bytes exactly as stored (zero bytes and trailing blanks included).
inline std::string GetText(Bytes rec, std::size_t off, std::size_t width) {
  // Offsets and widths are the record's named constants, and callers hand over whole records: a
  // field past the end is a wrong table.
  assert(off + width <= rec.size());
  return std::string(reinterpret_cast<const char*>(rec.data() + off), width);
}

// Stores value blank-padded on the right, cut to width.
inline void PutText(MutableBytes rec, std::size_t off, std::size_t width, std::string_view value) {
  for (std::size_t i = 0; i < width; ++i)
    rec[off + i] = i < value.size() ? static_cast<std::uint8_t>(value[i]) : std::uint8_t{' '};
}

}  // namespace brelk::codec
