// CRC-32 by carry-less multiplication, on x86-64 processors that have it:
// the data is folded, 16 bytes a lane, into a few lanes of 128 bits that run
// side by side, each fold a multiply of the lane by a constant power of x
// modulo the polynomial, until one lane of 128 bits is left, whose CRC the
// tables give.  Chosen at run time (cpuid), so that the build needs no
// instruction set flags and runs on any x86-64.
//
// Two widths: 128-bit lanes (PCLMULQDQ, SSE4.1) and 512-bit registers of four
// lanes (VPCLMULQDQ with AVX-512, whose state the system must save).  As the
// slicing kernels, they take and return the CRC register itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace huff {

enum class Crc32FoldWidth { Lanes128, Registers512 };

// Whether this processor (and system) can run the kernel of that width.
bool crc32FoldAvailable(Crc32FoldWidth width);

// Only where crc32FoldAvailable says so.
std::uint32_t crc32Fold128(std::uint32_t state, const std::uint8_t* data, std::size_t size);
std::uint32_t crc32Fold512(std::uint32_t state, const std::uint8_t* data, std::size_t size);

}  // namespace huff
