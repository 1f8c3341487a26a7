// An input file read a block at a time, where the read of the next block
// overlaps the use of the current one: a thread of its own reads ahead into the
// other block.  Copying a file out of the page cache costs about as much as
// counting its bytes, so the two run side by side instead of in turn.
//
// A file that is not a regular file (a pipe, a terminal), or one for which no
// thread can be started, is read in the caller's thread, with the same results.
// A text read at offsets (common/textsource.h) is read from an offset on, a
// file with pread ahead as any other; a text in memory is handed out where it
// lies, block by block, without a copy or a thread.
//
// Work on the bytes themselves (a checksum) can go on beside the caller's: a
// BlockSeen is shown every block on the thread that read it, before the block
// is handed out, in the order of the file.  What it writes is the caller's to
// read once the reader is gone.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "common/textsource.h"
#include "files/bytefile.h"

namespace huff {

struct BlockSeen {
  void (*seen)(void* context, std::span<const std::uint8_t> block);
  void* context;
};

class BlockReader {
 public:
  BlockReader(FileHandle file, std::size_t blockSize, const BlockSeen* seen = nullptr);
  BlockReader(const TextSource& source, std::uint64_t offset, std::size_t blockSize, const BlockSeen* seen = nullptr);
  ~BlockReader();  // stops reading ahead
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next bytes of the file, valid until the next call; a block shorter
  // than blockSize is the last, and empty ones follow.  Whether the last read
  // ended in an error, failed() then tells (errno set).
  std::span<const std::uint8_t> next();
  bool failed();  // false until next() has given the last block

 private:
  void startReadingAhead(std::uint64_t left);
  void readLoop();
  std::size_t readInto(int slot);

  FileHandle file_ = nullptr;
  std::optional<TextSource> source_;  // in place of file_
  std::uint64_t offset_ = 0;          // of source_'s next block
  std::size_t blockSize_;
  const BlockSeen* seen_;
  std::array<std::unique_ptr<std::uint8_t[]>, 2> blocks_;  // not cleared: only read bytes are used
  int taking_ = 0;         // the slot the caller takes next
  bool holding_ = false;   // the caller still uses slot 1 - taking_
  bool finished_ = false;  // the caller has had the last block

  std::mutex lock_;
  std::condition_variable changed_;
  std::array<bool, 2> full_{};
  std::array<std::size_t, 2> size_{};
  bool stopping_ = false;
  bool readFailed_ = false;
  int error_ = 0;
  std::thread reader_;
};

}  // namespace huff
