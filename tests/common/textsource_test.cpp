// A text read at offsets: a file and the same bytes in memory read alike, a
// read past the end gives what there is, a read that fails its errno; and a
// block reader over either hands out the very blocks of a stream.
#include "common/textsource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "files/blockreader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
  return bytes;
}

// An unnamed file holding bytes; closed with the test.
struct TextFile {
  explicit TextFile(const Bytes& bytes) : file(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
  }
  ~TextFile() { std::fclose(file); }
  std::FILE* file;
};

TEST(TextSource, AFileAndMemoryReadAlike) {
  const Bytes text = patterned(300000);
  const TextFile file(text);
  const huff::TextSource sources[] = {huff::TextSource::ofFile(fileno(file.file)), huff::TextSource::ofMemory(text)};
  for (const huff::TextSource& source : sources) {
    EXPECT_EQ(source.size(), text.size());
    Bytes room(70000);
    for (const auto& [offset, count] : {std::pair<std::uint64_t, std::size_t>{0, 70000}, {123457, 5}, {299990, 20},
                                        {300000, 1}, {400000, 3}}) {
      std::span<const std::uint8_t> bytes;
      const huff::ReadAtResult read = source.read(offset, count, room, &bytes);
      const std::size_t expected = offset < text.size() ? std::min<std::size_t>(count, text.size() - offset) : 0;
      EXPECT_EQ(read.error, 0);
      ASSERT_EQ(read.bytes, expected) << offset;
      ASSERT_EQ(bytes.size(), expected) << offset;
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
  }
  std::span<const std::uint8_t> bytes;
  Bytes room(10);
  const huff::ReadAtResult failed = huff::TextSource::ofFile(-1).read(0, 10, room, &bytes);
  EXPECT_EQ(failed.error, EBADF);
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(huff::TextSource::ofFile(-1).size());
}

TEST(TextSource, ABlockReaderHandsOutTheSameBlocksFromEither) {
  const Bytes text = patterned(1000003);
  const TextFile file(text);
  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{12345}}) {
    for (const huff::TextSource& source : {huff::TextSource::ofFile(fileno(file.file)), huff::TextSource::ofMemory(text)}) {
      huff::BlockReader reader(source, offset, 1 << 16);
      Bytes read;
      for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
        read.insert(read.end(), block.begin(), block.end());
      }
      EXPECT_FALSE(reader.failed());
      EXPECT_TRUE(read == Bytes(text.begin() + static_cast<std::ptrdiff_t>(offset), text.end()))
          << source.inMemory() << ", " << offset;
    }
  }
}

}  // namespace
