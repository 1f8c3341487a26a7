// Byte counting by lanes against a count of one byte at a time.
#include "huffman/bytecount.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace huff;

TEST(ByteCount, AddsTheCountOfEveryByteValue) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> data(100003);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Long runs of one value, as in real files, between random bytes.
    data[i] = i % 5000 < 3000 ? static_cast<std::uint8_t>(i / 5000) : static_cast<std::uint8_t>(rng());
  }
  for (const std::size_t offset : {0, 1, 3, 7}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}, data.size() - 7}) {
      const std::span<const std::uint8_t> part(data.data() + offset, size);
      FrequencyTable expected{};
      for (std::int64_t& count : expected) count = 5;
      FrequencyTable counts = expected;
      for (const std::uint8_t byte : part) ++expected[byte];
      byteCountAdd(&counts, part);
      EXPECT_EQ(counts, expected) << "offset " << offset << ", " << size << " bytes";
    }
  }
}
