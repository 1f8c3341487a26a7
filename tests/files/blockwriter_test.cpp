// The block writer: blocks filled in place and pieces of the caller's memory
// handed on as they are must reach the file in the order given, whatever
// their sizes, and a write that fails part way must be reported.
#include "files/blockwriter.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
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

// Memory of the writer's own: a vector that grows, and a caller's room.
class GrowingBytes final : public huff::MemoryOutput {
 public:
  explicit GrowingBytes(Bytes* bytes) : bytes_(bytes) {}
  std::span<std::uint8_t> room(std::size_t used, std::size_t least, std::size_t most) override {
    bytes_->resize(used + std::max(least, most));
    return std::span(*bytes_).subspan(used);
  }
  void finish(std::size_t used) override { bytes_->resize(used); }

 private:
  Bytes* bytes_;
};

class FixedRoom final : public huff::MemoryOutput {
 public:
  explicit FixedRoom(std::span<std::uint8_t> room) : room_(room) {}
  std::span<std::uint8_t> room(std::size_t used, std::size_t, std::size_t most) override {
    return used < room_.size() ? room_.subspan(used, std::min(most, room_.size() - used)) : std::span<std::uint8_t>();
  }
  void finish(std::size_t used) override { used_ = used; }
  std::size_t used_ = 0;

 private:
  std::span<std::uint8_t> room_;
};

// Bytes copied into blocks, then pieces larger than a write, more pieces than
// one call takes and empty ones, then blocks again: all in order, to a file
// to a stream with no descriptor (one in memory, as the library's callers
// hand in) and into memory of the writer's own.
TEST_F(BlockWriterTest, BlocksAndPiecesHandedOnKeepTheirOrder) {
  const Bytes head = patterned(100000, 1);
  const Bytes large = patterned(3 * huff::WRITE_PIECE_BYTES + 12345, 2);
  const Bytes small = patterned(5000, 3);
  const Bytes tail = patterned(70000, 4);
  const auto writeAll = [&](const huff::OutputTarget& target, Bytes* expected) {
    huff::BlockWriter writer(target, 64 << 10);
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
  {
    Bytes grown;
    GrowingBytes out(&grown);
    Bytes expected;
    writeAll(&out, &expected);
    EXPECT_TRUE(grown == expected) << "memory written in place";
  }
}

// A room of fixed size takes all the bytes that fit it, in blocks and in
// pieces, whatever room the writer's blocks ask for near its end; one byte
// more fails with ENOSPC (at the write, or when the writer is done), with
// nothing written past the room.
TEST_F(BlockWriterTest, AFixedRoomTakesWhatFitsAndRefusesTheRest) {
  const Bytes text = patterned(200000, 5);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{64 << 10}, text.size() - 1, text.size()}) {
    Bytes memory(size + 16, 0xAA);
    FixedRoom room{std::span(memory).first(size)};
    huff::BlockWriter writer(&room, 64 << 10);
    const std::size_t half = std::min(size / 2, text.size());
    bool written = huff::putBytes(&writer, std::span(text).first(half));
    std::vector<iovec> rest{{const_cast<unsigned char*>(text.data() + half), text.size() - half}};
    errno = 0;
    written = written && writer.handOn(&rest);
    written = writer.finish() && written;
    EXPECT_EQ(written, size == text.size()) << size;
    if (written) {
      EXPECT_EQ(room.used_, size);
      EXPECT_TRUE(std::equal(text.begin(), text.end(), memory.begin()));
    } else {
      EXPECT_EQ(errno, ENOSPC) << size;
      EXPECT_LE(room.used_, size);
    }
    EXPECT_EQ(std::count(memory.begin() + static_cast<std::ptrdiff_t>(size), memory.end(), 0xAA), 16) << size;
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
