// Arithmetic of CRC-32 values as polynomials over GF(2) modulo zlib's
// polynomial, in the register's reflected form: bit 31 - d holds the
// coefficient of x^d, so x^0 is 0x80000000.
//
// A CRC register r of a message M is M(x) * x^32 mod P.  Appending n zero
// bits multiplies it by x^n, so the CRC of A followed by B is that of A times
// x^(8 * length of B), plus that of B; and the folding kernels carry a lane
// of data forward over d bits by multiplying it by x^d.  Both need x^n mod P,
// which the squares x^(2^k) give in one multiply per set bit of n.
#pragma once

#include <array>
#include <cstdint>

namespace huff {

inline constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;
inline constexpr std::uint32_t CRC32_X0 = 0x80000000u;

// a * b mod P.
constexpr std::uint32_t crc32MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = CRC32_X0; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ CRC32_POLYNOMIAL : b >> 1;
  }
  return product;
}

// x^(2^k) mod P for k = 0 to 66: enough for x^(8n) for any 64-bit n.
inline constexpr std::array<std::uint32_t, 67> CRC32_X_SQUARES = [] {
  std::array<std::uint32_t, 67> squares{};
  squares[0] = CRC32_X0 >> 1;
  for (std::size_t k = 1; k < squares.size(); ++k) squares[k] = crc32MultiplyModP(squares[k - 1], squares[k - 1]);
  return squares;
}();

// x^n mod P.
constexpr std::uint32_t crc32XPowerModP(std::uint64_t n) {
  std::uint32_t power = CRC32_X0;
  for (std::size_t k = 0; n != 0; ++k, n >>= 1) {
    if ((n & 1) != 0) power = crc32MultiplyModP(power, CRC32_X_SQUARES[k]);
  }
  return power;
}

}  // namespace huff
