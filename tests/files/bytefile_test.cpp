// Byte-file helpers.
#include "files/bytefile.h"

#include <cerrno>
#include <string>

#include "files/files_test_support.h"

using namespace huff;

namespace {

using files_test::Bytes;
using files_test::exists;
using files_test::readFile;
using files_test::writeFile;

class ByteFile : public files_test::ScratchTest {};

// Every value outside 0, 1 and 2 is refused without touching the file system.
TEST_F(ByteFile, BadModesReturnNullAndTouchNothing) {
  const Bytes old{'o', 'l', 'd'};
  writeFile(path("existing"), old);
  for (const int mode : {3, -1, 4, 100}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    errno = 0;
    EXPECT_EQ(fileOpen(path("missing").c_str(), mode), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(exists(path("missing")));
    EXPECT_EQ(fileOpen(path("existing").c_str(), mode), nullptr);
    EXPECT_EQ(readFile(path("existing")), old);
  }
}

// The modes that need an existing file fail on a missing one and create nothing.
TEST_F(ByteFile, ReadAndUpdateNeedAnExistingFile) {
  for (const int mode : {FILE_READ, FILE_UPDATE}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    errno = 0;
    EXPECT_EQ(fileOpen(path("missing").c_str(), mode), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(exists(path("missing")));
  }
}

TEST_F(ByteFile, WriteCreatesOrTruncates) {
  FileHandle created = fileOpen(path("new").c_str(), FILE_WRITE);
  ASSERT_EQ(fileIsOpen(created), 1);
  EXPECT_EQ(fileClose(created), 1);
  EXPECT_TRUE(exists(path("new")));
  EXPECT_TRUE(readFile(path("new")).empty());

  writeFile(path("full"), Bytes(100, 'x'));
  FileHandle emptied = fileOpen(path("full").c_str(), FILE_WRITE);
  ASSERT_EQ(fileIsOpen(emptied), 1);
  EXPECT_EQ(fileClose(emptied), 1);
  EXPECT_TRUE(readFile(path("full")).empty());
}

// Bytes pass unchanged in every mode: no line-end translation, NUL and 0x1A kept.
TEST_F(ByteFile, TransfersAreBinary) {
  const Bytes awkward{'\r', '\n', 0x1A, 0x00, '\n', 0xFF, '\r'};
  FileHandle out = fileOpen(path("binary").c_str(), FILE_WRITE);
  ASSERT_EQ(fileIsOpen(out), 1);
  EXPECT_EQ(fileWrite(out, awkward.data(), static_cast<int>(awkward.size())), static_cast<int>(awkward.size()));
  EXPECT_EQ(fileClose(out), 1);
  EXPECT_EQ(readFile(path("binary")), awkward);

  FileHandle in = fileOpen(path("binary").c_str(), FILE_READ);
  ASSERT_EQ(fileIsOpen(in), 1);
  Bytes back(16, 0);
  EXPECT_EQ(fileRead(in, back.data(), 16), static_cast<int>(awkward.size()));
  back.resize(awkward.size());
  EXPECT_EQ(back, awkward);
  EXPECT_EQ(fileClose(in), 1);
}

TEST_F(ByteFile, UpdateReadsAndWritesInPlace) {
  writeFile(path("file"), Bytes{1, 2, 3, 4});
  FileHandle file = fileOpen(path("file").c_str(), FILE_UPDATE);
  ASSERT_EQ(fileIsOpen(file), 1);
  unsigned char first[2] = {};
  EXPECT_EQ(fileRead(file, first, 2), 2);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 2);
  ASSERT_EQ(std::fseek(file, 0, SEEK_CUR), 0);  // the switch from reading to writing
  const unsigned char nine = 9;
  EXPECT_EQ(fileWrite(file, &nine, 1), 1);
  EXPECT_EQ(fileClose(file), 1);
  EXPECT_EQ(readFile(path("file")), (Bytes{1, 2, 9, 4}));
}

// Reads of several sizes from a 10-byte file: each gets what is left, then 0.
TEST_F(ByteFile, ShortReadsReturnWhatIsLeft) {
  Bytes ten(10);
  for (int i = 0; i < 10; ++i) ten[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7);
  writeFile(path("ten"), ten);

  struct Case {
    std::vector<int> asks;
    std::vector<int> gets;
  };
  const Case cases[] = {
      {{1024, 1024}, {10, 0}},
      {{10, 1}, {10, 0}},
      {{3, 3, 3, 3, 3}, {3, 3, 3, 1, 0}},
      {{0, 11, 0}, {0, 10, 0}},
  };
  for (const Case& c : cases) {
    FileHandle in = fileOpen(path("ten").c_str(), FILE_READ);
    ASSERT_EQ(fileIsOpen(in), 1);
    Bytes got;
    for (std::size_t i = 0; i < c.asks.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i) + " of " + std::to_string(c.asks[i]));
      Bytes chunk(static_cast<std::size_t>(c.asks[i]) + 1, 0xEE);
      const int count = fileRead(in, chunk.data(), c.asks[i]);
      EXPECT_EQ(count, c.gets[i]);
      if (count > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + count);
    }
    EXPECT_EQ(got, ten);
    EXPECT_EQ(fileClose(in), 1);
  }
}

TEST_F(ByteFile, ZeroCountsTransferNothing) {
  FileHandle out = fileOpen(path("zero").c_str(), FILE_WRITE);
  ASSERT_EQ(fileIsOpen(out), 1);
  const unsigned char byte = 'z';
  EXPECT_EQ(fileWrite(out, &byte, 0), 0);
  EXPECT_EQ(fileClose(out), 1);
  EXPECT_TRUE(readFile(path("zero")).empty());

  FileHandle in = fileOpen(path("zero").c_str(), FILE_READ);
  ASSERT_EQ(fileIsOpen(in), 1);
  unsigned char into = 0;
  EXPECT_EQ(fileRead(in, &into, 0), 0);
  EXPECT_EQ(fileClose(in), 1);
}

// A write that the device refuses shows in the count of bytes written once
// the stream must pass them on, not as a silent success: unbuffered, the
// first byte to /dev/full is already refused.
TEST(ByteFileWrite, ARefusedWriteCountsShort) {
  FileHandle full = fileOpen("/dev/full", FILE_WRITE);
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  const char data[] = "some bytes";
  errno = 0;
  EXPECT_LT(fileWrite(full, data, 10), 10);
  EXPECT_EQ(errno, ENOSPC);
  fileClose(full);
}

TEST_F(ByteFile, IsOpenTellsNullFromAHandle) {
  EXPECT_EQ(fileIsOpen(nullptr), 0);
  writeFile(path("there"), Bytes{1});
  FileHandle in = fileOpen(path("there").c_str(), FILE_READ);
  EXPECT_EQ(fileIsOpen(in), 1);
  if (in != nullptr) {
    EXPECT_EQ(fileClose(in), 1);
  }
}

// /dev/full takes every write into the stream's buffer and fails the flush
// with ENOSPC: the close must not report that as success.
TEST(ByteFileClose, FailedFlushIsAFailedClose) {
  FileHandle full = fileOpen("/dev/full", FILE_WRITE);
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  const char data[] = "some bytes";
  EXPECT_EQ(fileWrite(full, data, 10), 10);  // buffered: the device is not asked yet
  errno = 0;
  EXPECT_EQ(fileClose(full), 0);
  EXPECT_EQ(errno, ENOSPC);
}

// With nothing to flush, even /dev/full closes cleanly.
TEST(ByteFileClose, NothingPendingClosesCleanly) {
  FileHandle full = fileOpen("/dev/full", FILE_WRITE);
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(fileClose(full), 1);
}

}  // namespace
