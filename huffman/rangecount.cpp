// Counting in ranges (see rangecount.h).
#include "huffman/rangecount.h"

#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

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
}  // namespace

static void countRange(int fd, Range* range) {
  std::vector<std::uint8_t>& block = range->block;
  std::uint64_t at = range->begin;
  while (at < range->end) {
    const std::uint64_t left = range->end - at;
    const std::size_t want = left < RANGE_BLOCK ? static_cast<std::size_t>(left) : RANGE_BLOCK;
    const ssize_t got = pread(fd, block.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      range->error = errno;
      return;
    }
    if (got == 0) return;  // the file became shorter: what is left is not there to count
    byteCountAdd(&range->counts, std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(got)));
    at += static_cast<std::uint64_t>(got);
  }
}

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
