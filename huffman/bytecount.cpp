// Byte counting into four lane tables (see bytecount.h).
//
// The lane counters are 32 bits wide, so the data go through them in slices
// that cannot overflow them; each slice is then summed into the 64-bit table.
#include "huffman/bytecount.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace huff {

constexpr std::size_t LANES = 4;
constexpr std::size_t SLICE_BYTES = std::size_t{1} << 30;

using LaneTables = std::array<std::array<std::uint32_t, 256>, LANES>;

static std::uint64_t loadWord(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

static void countWord(LaneTables* lanes, std::uint64_t word) {
  // The order of the bytes within the word does not matter to a count.
  for (std::size_t i = 0; i < 8; ++i) ++(*lanes)[i % LANES][(word >> (8 * i)) & 0xFFu];
}

static void countSlice(LaneTables* lanes, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  for (; size - at >= 16; at += 16) {
    countWord(lanes, loadWord(data + at));
    countWord(lanes, loadWord(data + at + 8));
  }
  for (; at < size; ++at) ++(*lanes)[at % LANES][data[at]];
}

void byteCountAdd(FrequencyTable* table, std::span<const std::uint8_t> data) {
  for (std::size_t done = 0; done < data.size(); done += SLICE_BYTES) {
    const std::size_t size = data.size() - done < SLICE_BYTES ? data.size() - done : SLICE_BYTES;
    LaneTables lanes{};
    countSlice(&lanes, data.data() + done, size);
    for (std::size_t value = 0; value < 256; ++value) {
      std::uint64_t sum = 0;
      for (const auto& lane : lanes) sum += lane[value];
      (*table)[value] += static_cast<std::int64_t>(sum);
    }
  }
}

}  // namespace huff
