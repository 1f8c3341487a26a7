// Arrays of numbers from fixed seeds (see value_arrays.h).
#include "support/value_arrays.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "support/splitmix64.h"

namespace testvalues {

// Each sample takes two draws, u and then v, in separate statements: swapping or merging them
// would change the bytes a seed gives.
Bytes bf16Weights(std::size_t count, std::uint64_t seed) {
  testsupport::SplitMix64 random(seed);
  Bytes bytes;
  bytes.reserve(2 * count);
  for (std::size_t k = 0; k < count; ++k) {
    // Box-Muller, one sample a pair.
    const double u = (static_cast<double>(random.next() >> 11) + 1) / 9007199254740993.0;
    // The shift leaves 53 bits, which a double holds exactly, so v lies in [0, 1). The 1 added to
    // u keeps it above 0, where the logarithm would be infinite.
    const double v = static_cast<double>(random.next() >> 11) / 9007199254740992.0;
    const auto value = static_cast<float>(0.02 * std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // The low 16 bits of the float are dropped, not rounded: 1.0f is 0x3F800000 and would give 80
    // 3F.
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 24));
  }
  return bytes;
}

Bytes bigEndianWave(std::size_t count) {
  Bytes bytes;
  bytes.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i);
    // The amplitudes add up to 15000 at most, so the rounded sum fits in 16 signed bits.
    const auto sample = static_cast<std::int16_t>(std::lround(12000 * std::sin(t * 0.011) + 3000 * std::sin(t * 0.0037)));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
    bytes.push_back(static_cast<std::uint8_t>(sample));
  }
  return bytes;
}

// Row by row, four bytes a height. Heights stay between 18 and 30, so each one's first byte is
// 0x41; row 0 is 24 throughout, as sin(0) is 0.
Bytes bigEndianGrid(std::size_t columns, std::size_t rows) {
  Bytes bytes;
  bytes.reserve(4 * columns * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const auto height = static_cast<float>(24 + 6 * std::sin(static_cast<double>(r) * 0.003) *
                                                      std::cos(static_cast<double>(c) * 0.002));
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(height);
      for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    }
  }
  return bytes;
}

Bytes npyFile(const std::string& descr, const Bytes& data) {
  std::string dict = "{'descr': " + descr + ", 'fortran_order': False, 'shape': (" + std::to_string(data.size()) + ",), }";
  while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  // The length is given because the text ends in a NUL, which would otherwise be lost.
  std::string head("\x93NUMPY\x01\x00", 8);
  // The length counts padding and newline: for '<f4' and 4000 data bytes the dictionary grows from
  // 60 to 118 characters, and 10 + 118 is 128.
  head += static_cast<char>(dict.size() & 0xFF);
  head += static_cast<char>(dict.size() >> 8);
  head += dict;
  Bytes bytes;
  bytes.reserve(head.size() + data.size());
  for (const char c : head) bytes.push_back(static_cast<std::uint8_t>(c));
  for (const std::uint8_t byte : data) bytes.push_back(byte);
  return bytes;
}

}  // namespace testvalues
