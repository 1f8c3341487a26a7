// CRC-32 by slicing: eight tables, built at compile time, take eight bytes a
// step, which is several times faster than a byte a step and needs no
// instruction the platform may lack.  Table k holds the CRC of a byte followed
// by k zero bytes, so the eight look-ups of a step can be combined by xor.
#include "hz/crc32.h"
#include "files/endian.h"

#include <array>
#include <cstddef>

namespace huff {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr int SLICES = 8;
using CrcTables = std::array<std::array<std::uint32_t, 256>, SLICES>;

constexpr CrcTables makeTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? POLYNOMIAL ^ (crc >> 1) : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (int slice = 1; slice < SLICES; ++slice) {
      const std::uint32_t previous = tables[slice - 1][byte];
      tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables TABLES = makeTables();
static_assert(TABLES[0][1] == 0x77073096u, "the first entry of zlib's table");

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const std::uint8_t* at = data.data();
  std::size_t left = data.size();
  crc = ~crc;
  while (left >= SLICES) {
    const std::uint32_t low = loadLittleEndian<std::uint32_t>(at) ^ crc;
    const std::uint32_t high = loadLittleEndian<std::uint32_t>(at + 4);
    crc = TABLES[7][low & 0xFF] ^ TABLES[6][(low >> 8) & 0xFF] ^ TABLES[5][(low >> 16) & 0xFF] ^
          TABLES[4][low >> 24] ^ TABLES[3][high & 0xFF] ^ TABLES[2][(high >> 8) & 0xFF] ^
          TABLES[1][(high >> 16) & 0xFF] ^ TABLES[0][high >> 24];
    at += SLICES;
    left -= SLICES;
  }
  for (; left > 0; --left, ++at) crc = TABLES[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace huff
