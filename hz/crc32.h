// CRC-32 as zlib's crc32 computes it (the reflected polynomial 0xEDB88320,
// initial and final complement), so that a checksum in an .hz file can be
// checked with any tool that has zlib.
#pragma once

#include <cstdint>
#include <span>

namespace huff {

// The checksum of what came before (0 for nothing) extended by data:
// crc32Update(crc32Update(0, a), b) is the checksum of a followed by b.
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data);

// The checksum of a followed by b from the checksums of a and b alone, so
// that pieces can be checked apart (on threads of their own) and joined:
// crc32Combine(crc32Update(0, a), crc32Update(0, b), b.size()) is
// crc32Update(0, a followed by b).  It takes about a microsecond.
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

// The ways crc32Update can go, for the tests and benchmarks that hold them to
// one another; crc32Update goes the fastest way this processor has.
enum class Crc32Kernel {
  Slice8,   // tables, eight bytes a step
  Slice16,  // tables, sixteen bytes a step: the way without carry-less multiplies
  Fold128,  // carry-less multiplies, 128-bit lanes
  Fold512,  // carry-less multiplies, 512-bit registers
};
bool crc32KernelAvailable(Crc32Kernel kernel);
// As crc32Update, the given way; only where crc32KernelAvailable says so.
std::uint32_t crc32UpdateWith(Crc32Kernel kernel, std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace huff
