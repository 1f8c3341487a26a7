// Counting in ranges (see rangecount.h).
#include "huffman/rangecount.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/textsource.h"
#include "huffman/bytecount.h"

namespace huff {

constexpr std::size_t RANGE_BLOCK = std::size_t{1} << 18;

namespace {
// Everything a range's thread uses is made before the round, so that no job
// allocates.
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  FrequencyTable counts{};
  int error = 0;
  std::vector<std::uint8_t> block;
};

void countRange(int fd, Range* range) {
  std::vector<std::uint8_t>& block = range->block;
  for (std::uint64_t at = range->begin; at < range->end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(range->end - at, RANGE_BLOCK));
    const ReadAtResult got = readAllAt(fd, at, std::span(block).first(want));
    range->error = got.error;
    byteCountAdd(&range->counts, std::span<const std::uint8_t>(block.data(), got.bytes));
    // A file that became shorter: what is left is not there to count.
    if (got.bytes < want) return;
    at += want;
  }
}

}  // namespace

Failure rangeCountAdd(int fd, std::uint64_t size, WorkCrew& crew, FrequencyTable* counts) {
  const unsigned ranges = crew.threads();
  std::vector<Range> parts(ranges);
  for (unsigned i = 0; i < ranges; ++i) {
    parts[i].begin = size / ranges * i;
    parts[i].end = i + 1 == ranges ? size : size / ranges * (i + 1);
    parts[i].block.resize(RANGE_BLOCK);
  }
  crew.run(ranges, [&](std::size_t i) { countRange(fd, &parts[i]); });

  for (const Range& part : parts) {
    if (part.error != 0) return {Failed::TextRead, part.error};
  }
  for (const Range& part : parts) {
    for (std::size_t value = 0; value < 256; ++value) (*counts)[value] += part.counts[value];
  }
  return {};
}

}  // namespace huff
