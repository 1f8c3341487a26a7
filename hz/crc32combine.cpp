// Joining two CRC-32s (see crc32.h).  A CRC is the remainder of the message,
// as a polynomial over GF(2), modulo the CRC's polynomial; appending n bytes
// to a multiplies that remainder by x^(8n), and the complements at both ends
// cancel out in the xor of the two checksums.  So crc(a b) is crc(a) times
// x^(8n) mod P, xor crc(b).  x^(8n) comes from the squares x^(2^k), one
// multiplication for each set bit of 8n: a few dozen steps however long b is.
//
// Polynomials are held reflected, as the CRC is: the highest bit stands for
// x^0, the lowest for x^31.
#include <array>

#include "hz/crc32.h"

namespace huff {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr std::uint32_t X_TO_0 = 0x80000000u;

// a times b modulo the polynomial.
constexpr std::uint32_t multiplyModulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = X_TO_0; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ POLYNOMIAL : b >> 1;  // b times x
  }
  return product;
}

// squares[k] is x^(2^k) modulo the polynomial.  Squaring is linear over
// GF(2), and for this polynomial x^(2^32) is x again, so the squares repeat
// every 32 and these reach any exponent.
constexpr std::array<std::uint32_t, 32> makeSquares() {
  std::array<std::uint32_t, 32> squares{};
  squares[0] = X_TO_0 >> 1;  // x^1
  for (std::size_t k = 1; k < squares.size(); ++k) squares[k] = multiplyModulo(squares[k - 1], squares[k - 1]);
  return squares;
}

constexpr std::array<std::uint32_t, 32> SQUARES = makeSquares();
static_assert(multiplyModulo(SQUARES[31], SQUARES[31]) == SQUARES[0], "the squares repeat every 32");

// x^(8 bytes) modulo the polynomial.
std::uint32_t shiftOf(std::uint64_t bytes) {
  std::uint32_t power = X_TO_0;
  // 8n = n shifted by 3: bit k of n is bit k + 3 of the exponent.
  for (std::size_t k = 3; bytes != 0; ++k, bytes >>= 1) {
    if ((bytes & 1) != 0) power = multiplyModulo(power, SQUARES[k % SQUARES.size()]);
  }
  return power;
}

}  // namespace

std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
  return multiplyModulo(crcA, shiftOf(lengthB)) ^ crcB;
}

}  // namespace huff
