// Little-endian loads and stores of 16-, 32- and 64-bit fields, and whether
// the host itself is little-endian, over std::endian: the one place that
// knows the byte order of the host.  On a little-endian host a load or store
// is one unaligned move (memcpy), which the coding kernels' inner loops rely
// on; elsewhere, and in constant expressions, it goes byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace huff {

constexpr bool hostIsLittleEndian() { return std::endian::native == std::endian::little; }

template <typename Unsigned>
constexpr Unsigned loadLittleEndian(const unsigned char* bytes) {
  Unsigned value = 0;
  if (!std::is_constant_evaluated() && hostIsLittleEndian()) {
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  for (unsigned i = 0; i < sizeof(Unsigned); ++i) value |= static_cast<Unsigned>(Unsigned{bytes[i]} << (8 * i));
  return value;
}

template <typename Unsigned>
constexpr void storeLittleEndian(unsigned char* bytes, Unsigned value) {
  if (!std::is_constant_evaluated() && hostIsLittleEndian()) {
    std::memcpy(bytes, &value, sizeof value);
    return;
  }
  for (unsigned i = 0; i < sizeof(Unsigned); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace huff
