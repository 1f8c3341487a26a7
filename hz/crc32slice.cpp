// CRC-32 by slicing (see crc32slice.h): Slices tables, built at compile time,
// take that many bytes a step, several times faster than a byte a step.
// Table k holds the CRC of a byte followed by k zero bytes, so the look-ups
// of a step, one a byte, are combined by xor.
#include "hz/crc32slice.h"

#include <array>

#include "common/endian.h"

namespace huff {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr int MOST_SLICES = 16;
using CrcTables = std::array<std::array<std::uint32_t, 256>, MOST_SLICES>;

constexpr CrcTables makeTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? POLYNOMIAL ^ (crc >> 1) : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (int slice = 1; slice < MOST_SLICES; ++slice) {
      const std::uint32_t previous = tables[slice - 1][byte];
      tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables TABLES = makeTables();
static_assert(TABLES[0][1] == 0x77073096u, "the first entry of zlib's table");

// The look-ups of four bytes, the first of them at table first + 3.
std::uint32_t lookUpWord(std::uint32_t word, int first) {
  return TABLES[first + 3][word & 0xFF] ^ TABLES[first + 2][(word >> 8) & 0xFF] ^
         TABLES[first + 1][(word >> 16) & 0xFF] ^ TABLES[first][word >> 24];
}

template <int Slices>
std::uint32_t sliced(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  static_assert(Slices % 4 == 0 && Slices <= MOST_SLICES);
  for (; size >= Slices; size -= Slices, data += Slices) {
    std::uint32_t crc = 0;
    for (int word = 0; word < Slices / 4; ++word) {
      std::uint32_t bytes = loadLittleEndian<std::uint32_t>(data + 4 * word);
      if (word == 0) bytes ^= state;
      crc ^= lookUpWord(bytes, Slices - 4 * (word + 1));
    }
    state = crc;
  }
  for (; size > 0; --size, ++data) state = TABLES[0][(state ^ *data) & 0xFF] ^ (state >> 8);
  return state;
}

}  // namespace

std::uint32_t crc32Slice8(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  return sliced<8>(state, data, size);
}

std::uint32_t crc32Slice16(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  return sliced<16>(state, data, size);
}

}  // namespace huff
