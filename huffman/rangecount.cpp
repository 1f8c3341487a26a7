// Counting in ranges (see rangecount.h).
#include "huffman/rangecount.h"

#include <unistd.h>

#include <cerrno>
#include <span>
#include <exception>
#include <thread>
#include <vector>

#include "files/quietthread.h"
#include "huffman/bytecount.h"

namespace huff {

constexpr std::size_t RANGE_BLOCK = std::size_t{1} << 18;

namespace {
// Everything a range's thread uses is made before the thread starts, so that
// no thread body can run out of memory (an exception there would end the
// process).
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

Failure rangeCountAdd(int fd, std::uint64_t size, unsigned ranges, FrequencyTable* counts) {
  if (ranges == 0) ranges = 1;
  std::vector<Range> parts(ranges);
  for (unsigned i = 0; i < ranges; ++i) {
    parts[i].begin = size / ranges * i;
    parts[i].end = i + 1 == ranges ? size : size / ranges * (i + 1);
    parts[i].block.resize(RANGE_BLOCK);
  }
  std::vector<std::thread> threads;
  threads.reserve(ranges);
  for (unsigned i = 1; i < ranges; ++i) {
    try {
      threads.push_back(startQuietThread(countRange, fd, &parts[i]));
    } catch (const std::exception&) {  // no thread to be had: counted here instead
      countRange(fd, &parts[i]);
    }
  }
  countRange(fd, &parts[0]);
  for (std::thread& thread : threads) thread.join();

  for (const Range& part : parts) {
    if (part.error != 0) return {Failed::TextRead, part.error};
  }
  for (const Range& part : parts) {
    for (std::size_t value = 0; value < 256; ++value) (*counts)[value] += part.counts[value];
  }
  return {};
}

}  // namespace huff
