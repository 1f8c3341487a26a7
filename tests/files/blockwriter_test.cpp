// The block writer: blocks filled in place and pieces of the caller's memory
// handed on as they are must reach the file in the order given, whatever
// their sizes, and a write that fails part way must be reported.
#include "files/blockwriter.h"

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files_test_support.h"

namespace {

using files_test::Bytes;
using files_test::readFile;

class BlockWriterTest : public files_test::ScratchTest {};

Bytes patterned(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (unsigned char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return bytes;
}

// Bytes copied into blocks, then pieces larger than a write, more pieces than
// one call takes and empty ones, then blocks again: all in order, to a file
// and to a stream with no descriptor (one in memory, as the library's callers
// hand in).
TEST_F(BlockWriterTest, BlocksAndPiecesHandedOnKeepTheirOrder) {
  const Bytes head = patterned(100000, 1);
  const Bytes large = patterned(3 * huff::WRITE_PIECE_BYTES + 12345, 2);
  const Bytes small = patterned(5000, 3);
  const Bytes tail = patterned(70000, 4);
  const auto writeAll = [&](std::FILE* file, Bytes* expected) {
    huff::BlockWriter writer(file, 64 << 10);
    ASSERT_TRUE(huff::putBytes(&writer, head));
    expected->insert(expected->end(), head.begin(), head.end());
    std::vector<iovec> pieces{{const_cast<unsigned char*>(large.data()), large.size()}, {nullptr, 0}};
    expected->insert(expected->end(), large.begin(), large.end());
    for (std::size_t k = 0; k < 2500; ++k) {  // more than IOV_MAX, each a byte or a few
      const std::size_t size = k % 3;
      pieces.push_back({const_cast<unsigned char*>(small.data() + k), size});
      expected->insert(expected->end(), small.begin() + static_cast<std::ptrdiff_t>(k),
                       small.begin() + static_cast<std::ptrdiff_t>(k + size));
    }
    ASSERT_TRUE(writer.handOn(&pieces));
    EXPECT_TRUE(pieces.empty());
    // The second hand-on waits for the first: the memory of both stays put until then.
    std::vector<iovec> again{{const_cast<unsigned char*>(small.data()), small.size()}};
    ASSERT_TRUE(writer.handOn(&again));
    expected->insert(expected->end(), small.begin(), small.end());
    ASSERT_TRUE(huff::putBytes(&writer, tail));
    expected->insert(expected->end(), tail.begin(), tail.end());
    ASSERT_TRUE(writer.finish());
  };
  {
    std::FILE* file = std::fopen(path("out").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    Bytes expected;
    writeAll(file, &expected);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_TRUE(readFile(path("out")) == expected) << "a file";
  }
  {
    char* memory = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&memory, &size);
    ASSERT_NE(file, nullptr);
    ASSERT_LT(fileno(file), 0);
    Bytes expected;
    writeAll(file, &expected);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_TRUE(Bytes(memory, memory + size) == expected) << "a stream in memory";
    std::free(memory);
  }
}

// A file size limit stops the writes a MiB in: the failure and its errno
// come back at finish, not as success.
TEST_F(BlockWriterTest, AWriteThatFailsPartWayIsReported) {
  const Bytes large = patterned(4 * huff::WRITE_PIECE_BYTES, 5);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*const previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = huff::WRITE_PIECE_BYTES + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::FILE* file = std::fopen(path("out").c_str(), "wb");
  bool finished = true;
  int error = 0;
  if (file != nullptr) {
    huff::BlockWriter writer(file, 64 << 10);
    std::vector<iovec> pieces{{const_cast<unsigned char*>(large.data()), large.size()}};
    const bool handed = writer.handOn(&pieces);
    finished = handed && writer.finish();
    error = errno;
    std::fclose(file);
  }
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(finished);
  EXPECT_EQ(error, EFBIG);
}

}  // namespace
