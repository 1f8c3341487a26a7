// The counting pass (see scan.h): one block reader, which takes the CRC of
// each block on its own thread as it reads, and the count of each block in
// turn.
#include "hz/scan.h"

#include <cerrno>
#include <optional>

#include "files/blockreader.h"
#include "huffman/bytecount.h"
#include "hz/crc32.h"

namespace huff {

constexpr std::size_t SCAN_BLOCK = std::size_t{1} << 18;

namespace {

void takeCrc(void* context, std::span<const std::uint8_t> block) {
  auto* crc = static_cast<std::uint32_t*>(context);
  *crc = crc32Update(*crc, block);
}

}  // namespace

Failure hzScanText(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzScanOptions& options) {
  *scan = HzTextScan{};
  // A text that can be read at offsets has a size; one that stands past its
  // end is empty.
  const std::optional<std::uint64_t> size = text.size();
  if (!size) return Failure{Failed::Read, EINVAL};
  scan->length = *size > start ? *size - start : 0;
  // A file that changes after this is refused when it is coded.
  if (!options.count) {
    return hzChooseValues(text, start, scan->length, options.values, options.crew, &scan->values);
  }
  const BlockSeen seen{takeCrc, &scan->crc};
  BlockReader reader(text, start, SCAN_BLOCK, &seen);
  std::uint64_t read = 0;
  for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
    byteCountAdd(&scan->counts, block);
    read += block.size();
  }
  if (reader.failed()) return Failure{Failed::Read, errno};
  // A file that shrank or grew since its size was taken is its bytes as read.
  scan->length = read;
  return {};
}

}  // namespace huff
