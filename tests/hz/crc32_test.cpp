// The CRC-32 must be zlib's, byte for byte: every way of computing it (the
// tables, and the carry-less folds this processor has) at every length and
// alignment their steps can meet, on long inputs, and when a buffer is taken
// in pieces or its pieces' checksums are joined.  Without zlib installed, the
// reference is the checksum's definition, a bit at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hz/crc32.h"

#ifdef HUFF_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using huff::Crc32Kernel;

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

constexpr Crc32Kernel KERNELS[] = {Crc32Kernel::Slice8, Crc32Kernel::Slice16, Crc32Kernel::Fold128,
                                   Crc32Kernel::Fold512};

std::string nameOf(Crc32Kernel kernel) {
  switch (kernel) {
    case Crc32Kernel::Slice8: return "slice-by-8";
    case Crc32Kernel::Slice16: return "slice-by-16";
    case Crc32Kernel::Fold128: return "128-bit fold";
    case Crc32Kernel::Fold512: return "512-bit fold";
  }
  return "?";
}

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
  EXPECT_EQ(huff::crc32Update(0, bytes), 0xCBF43926u);
  EXPECT_EQ(huff::crc32Update(0, {}), 0u);
  EXPECT_EQ(huff::crc32Update(0x12345678u, {}), 0x12345678u);
}

// Every length to 1024 from every place in a cache line, so that each fold
// meets every count of whole steps, lanes and last bytes, and its loads
// every alignment; the start is a checksum already under way.
TEST(Crc32, EveryKernelIsZlibsAtEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = randomBytes(1024 + 64, 7);
  for (const Crc32Kernel kernel : KERNELS) {
    if (!huff::crc32KernelAvailable(kernel)) {
      std::printf("  (no %s on this processor)\n", nameOf(kernel).c_str());
      continue;
    }
    SCOPED_TRACE(nameOf(kernel));
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (std::size_t length = 0; length <= 1024; ++length) {
        const std::span<const std::uint8_t> part(bytes.data() + offset, length);
        ASSERT_EQ(huff::crc32UpdateWith(kernel, 0, part), referenceCrc(part)) << "offset " << offset << " length " << length;
      }
      const std::span<const std::uint8_t> head(bytes.data(), offset);
      const std::span<const std::uint8_t> rest(bytes.data() + offset, 700);
      ASSERT_EQ(huff::crc32UpdateWith(kernel, referenceCrc(head), rest), referenceCrc(std::span(bytes).first(offset + 700)));
    }
  }
}

TEST(Crc32, EveryKernelIsZlibsOnLongInputs) {
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{3} << 20) + 37}) {
    const std::vector<std::uint8_t> bytes = randomBytes(size, static_cast<unsigned>(size));
    const std::uint32_t expected = referenceCrc(bytes);
    EXPECT_EQ(huff::crc32Update(0, bytes), expected);
    for (const Crc32Kernel kernel : KERNELS) {
      if (huff::crc32KernelAvailable(kernel)) {
        EXPECT_EQ(huff::crc32UpdateWith(kernel, 0, bytes), expected) << nameOf(kernel);
      }
    }
  }
  // Zeros, and all ones, are where a fold's constants show most.
  for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
    const std::vector<std::uint8_t> bytes(100'003, fill);
    for (const Crc32Kernel kernel : KERNELS) {
      if (huff::crc32KernelAvailable(kernel)) {
        EXPECT_EQ(huff::crc32UpdateWith(kernel, 0, bytes), referenceCrc(bytes)) << nameOf(kernel) << " " << int{fill};
      }
    }
  }
}

TEST(Crc32, PiecesGiveTheWholeChecksum) {
  const std::vector<std::uint8_t> bytes = randomBytes(1 << 20, 11);
  const std::span<const std::uint8_t> all(bytes);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{4093},
                                bytes.size() / 2, bytes.size()}) {
    const std::uint32_t pieces = huff::crc32Update(huff::crc32Update(0, all.first(cut)), all.subspan(cut));
    EXPECT_EQ(pieces, referenceCrc(all)) << "cut at " << cut;
    const std::uint32_t joined =
        huff::crc32Combine(huff::crc32Update(0, all.first(cut)), huff::crc32Update(0, all.subspan(cut)), all.size() - cut);
    EXPECT_EQ(joined, referenceCrc(all)) << "joined at " << cut;
  }
  // Many pieces of every small size, joined left to right.
  std::mt19937 random(3);
  std::uint32_t joined = 0;
  std::size_t at = 0;
  while (at < 100'000) {
    const std::size_t size = random() % 300;
    const std::span<const std::uint8_t> piece = all.subspan(at, size);
    joined = huff::crc32Combine(joined, huff::crc32Update(0, piece), size);
    at += size;
  }
  EXPECT_EQ(joined, referenceCrc(all.first(at)));
}

#ifdef HUFF_HAVE_ZLIB
// Lengths far beyond any buffer, up to the largest: zlib's combine is the reference.
TEST(Crc32, JoinsAsZlibAtAnyLength) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t a = static_cast<std::uint32_t>(random());
    const std::uint32_t b = static_cast<std::uint32_t>(random());
    const int bits = static_cast<int>(random() % 64);
    const std::uint64_t length = random() >> (63 - bits) >> 1;
    ASSERT_EQ(huff::crc32Combine(a, b, length),
              static_cast<std::uint32_t>(crc32_combine64(a, b, static_cast<z_off64_t>(length))))
        << length;
  }
}
#endif

}  // namespace
