// Counting a file in ranges gives the counts of counting it in one go, however
// it is split, and reports a failed read.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "huffman/rangecount.h"

using namespace huff;

namespace {

std::string scratchFile(const std::vector<std::uint8_t>& bytes) {
  char name[] = "/tmp/huff-range-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

}  // namespace

TEST(RangeCount, EverySplitGivesTheSameCounts) {
  std::mt19937 rng(99);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000003},
                                 (std::size_t{1} << 18) * 3 + 5}) {
    std::vector<std::uint8_t> bytes(size);
    FrequencyTable expected{};
    for (std::uint8_t& b : bytes) {
      b = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'e');  // long runs of one byte, and all the others
      ++expected[b];
    }
    const std::string name = scratchFile(bytes);
    const int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const unsigned ranges : {1u, 2u, 3u, 4u, 9u}) {
      FrequencyTable counts{};
      counts['x'] = 5;  // counts are added to what the table holds
      huff::WorkCrew crew(ranges);
      ASSERT_FALSE(rangeCountAdd(fd, size, crew, &counts).failed());
      FrequencyTable want = expected;
      want['x'] += 5;
      EXPECT_EQ(counts, want) << size << " bytes in " << ranges << " ranges";
    }
    close(fd);
    std::remove(name.c_str());
  }
}

TEST(RangeCount, AFailedReadIsReported) {
  const int fd = open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  FrequencyTable counts{};
  huff::WorkCrew crew(3);
  const Failure failure = rangeCountAdd(fd, 1 << 20, crew, &counts);
  EXPECT_EQ(failure.code, Failed::TextRead);
  EXPECT_EQ(failure.error, EISDIR);
  close(fd);
}
