// The CRC-32 must be zlib's, byte for byte, at every length and alignment the
// eight-byte steps can meet, and when a buffer is taken in pieces.  Without
// zlib installed, the reference is the checksum's definition, a bit at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hz/crc32.h"

#ifdef HUFF_HAVE_ZLIB
#include <zlib.h>

using namespace huff;
#endif

namespace {

std::uint32_t referenceCrc(std::span<const std::uint8_t> data) {
#ifdef HUFF_HAVE_ZLIB
  return static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
#else
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
#endif
}

std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(huff::crc32Update(0, {reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(huff::crc32Update(0, {}), 0u);
}

TEST(Crc32, MatchesZlibAtEveryLengthAndOffset) {
  const std::vector<std::uint8_t> bytes = randomBytes(300, 7);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
      const std::span<const std::uint8_t> part(bytes.data() + offset, length);
      ASSERT_EQ(huff::crc32Update(0, part), referenceCrc(part)) << "offset " << offset << " length " << length;
    }
  }
}

TEST(Crc32, PiecesGiveTheWholeChecksum) {
  const std::vector<std::uint8_t> bytes = randomBytes(1 << 20, 11);
  const std::span<const std::uint8_t> all(bytes);
  for (const std::size_t cut : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{4093}, bytes.size() / 2}) {
    const std::uint32_t pieces = huff::crc32Update(huff::crc32Update(0, all.first(cut)), all.subspan(cut));
    EXPECT_EQ(pieces, referenceCrc(all)) << "cut at " << cut;
  }
}

// Checksums of pieces join into the checksum of the whole, as zlib's
// crc32_combine joins them, for pieces of every size up to lengths no buffer
// here could hold.
TEST(Crc32, CombinedPiecesGiveTheWholeChecksum) {
  const std::vector<std::uint8_t> bytes = randomBytes(70000, 13);
  const std::span<const std::uint8_t> all(bytes);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{4093}, std::size_t{65536},
                                bytes.size()}) {
    const std::uint32_t joined =
        huff::crc32Combine(huff::crc32Update(0, all.first(cut)), huff::crc32Update(0, all.subspan(cut)), bytes.size() - cut);
    EXPECT_EQ(joined, referenceCrc(all)) << "cut at " << cut;
  }
#ifdef HUFF_HAVE_ZLIB
  for (const std::uint64_t length : {std::uint64_t{1} << 32, (std::uint64_t{1} << 40) + 12345, ~std::uint64_t{0} >> 1}) {
    const auto expected = static_cast<std::uint32_t>(
        crc32_combine64(0x12345678uL, 0x9ABCDEF0uL, static_cast<z_off64_t>(length)));
    EXPECT_EQ(huff::crc32Combine(0x12345678u, 0x9ABCDEF0u, length), expected) << length;
  }
#endif
}

}  // namespace
