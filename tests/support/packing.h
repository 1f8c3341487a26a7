// The packed format built from its definition alone, as the reference that
// the coders' bytes are compared with: the stream's bits fill data bytes from
// the lowest bit up, then a trailer byte gives the valid bits (1 to 8) of the
// last data byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

using PackedBytes = std::vector<std::uint8_t>;

// bits holds one value a stream bit; any value but 0 is a 1.
template <typename Bit>
PackedBytes packedStream(const std::vector<Bit>& bits) {
  PackedBytes packed((bits.size() + 7) / 8, 0);
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (bits[k] != 0) packed[k / 8] = static_cast<std::uint8_t>(packed[k / 8] | (1u << (k % 8)));
  }
  packed.push_back(static_cast<std::uint8_t>(bits.size() % 8 != 0 ? bits.size() % 8 : 8));
  return packed;
}

// bits as text: '0' is a 0, any other character a 1.
inline PackedBytes packedStream(std::string_view bits) {
  std::vector<std::uint8_t> values;
  values.reserve(bits.size());
  for (const char bit : bits) values.push_back(bit == '0' ? 0 : 1);
  return packedStream(values);
}

}  // namespace testsupport
