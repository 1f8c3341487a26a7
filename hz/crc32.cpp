// The CRC-32 of .hz files (see crc32.h): the fastest kernel this processor
// runs, chosen once, and checksums of pieces joined.
#include "hz/crc32.h"

#include "hz/crc32fold.h"
#include "hz/crc32math.h"
#include "hz/crc32slice.h"

namespace huff {

namespace {

using Kernel = std::uint32_t (*)(std::uint32_t state, const std::uint8_t* data, std::size_t size);

Kernel kernelOf(Crc32Kernel kernel) {
  switch (kernel) {
    case Crc32Kernel::Slice8: return crc32Slice8;
    case Crc32Kernel::Slice16: return crc32Slice16;
    case Crc32Kernel::Fold128: return crc32Fold128;
    case Crc32Kernel::Fold512: return crc32Fold512;
  }
  return crc32Slice16;
}

Kernel fastest() {
  if (crc32FoldAvailable(Crc32FoldWidth::Registers512)) return crc32Fold512;
  if (crc32FoldAvailable(Crc32FoldWidth::Lanes128)) return crc32Fold128;
  return crc32Slice16;
}

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  static const Kernel kernel = fastest();
  return ~kernel(~crc, data.data(), data.size());
}

// The complements cancel: the checksum of a followed by b is that of a
// carried over b's bits, plus that of b.
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
  std::uint32_t carried = crcA;
  // x^(8 lengthB) as the squares x^(2^(k+3)), one per bit of lengthB.
  for (std::size_t k = 3; lengthB != 0; ++k, lengthB >>= 1) {
    if ((lengthB & 1) != 0) carried = crc32MultiplyModP(carried, CRC32_X_SQUARES[k]);
  }
  return carried ^ crcB;
}

bool crc32KernelAvailable(Crc32Kernel kernel) {
  switch (kernel) {
    case Crc32Kernel::Slice8:
    case Crc32Kernel::Slice16: return true;
    case Crc32Kernel::Fold128: return crc32FoldAvailable(Crc32FoldWidth::Lanes128);
    case Crc32Kernel::Fold512: return crc32FoldAvailable(Crc32FoldWidth::Registers512);
  }
  return false;
}

std::uint32_t crc32UpdateWith(Crc32Kernel kernel, std::uint32_t crc, std::span<const std::uint8_t> data) {
  return ~kernelOf(kernel)(~crc, data.data(), data.size());
}

}  // namespace huff
