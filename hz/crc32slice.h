// CRC-32 by table look-ups, which any processor can run: the way crc32Update
// takes where no carry-less multiply is at hand, and the end of every other
// way (the last bytes, and the fold's 16 bytes turned into a CRC).
//
// The kernels take and return the CRC register itself, without the
// complements before and after that crc32Update adds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace huff {

// Eight bytes a step, through eight tables of 1 KiB.
std::uint32_t crc32Slice8(std::uint32_t state, const std::uint8_t* data, std::size_t size);
// Sixteen bytes a step, through sixteen tables.
std::uint32_t crc32Slice16(std::uint32_t state, const std::uint8_t* data, std::size_t size);

}  // namespace huff
