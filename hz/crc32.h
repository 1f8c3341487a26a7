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

// The checksum of a followed by b, from the checksum of each and the length
// of b, as zlib's crc32_combine: pieces checked on threads of their own join
// into the checksum of the whole without their bytes.
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

}  // namespace huff
