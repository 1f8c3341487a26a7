// The block writer (see blockwriter.h).  Two blocks: the caller fills one while
// the thread writes the other; a flush waits only when the thread has not yet
// finished the block before.
#include "files/blockwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include "files/quietthread.h"

namespace huff {

// A write into the page cache of a few megabytes at once, from memory that
// has been free for a while, can cost several times what writes of a
// megabyte at most do (the kernel hands the pages back in batches): a block
// goes out in pieces no larger.
constexpr std::size_t LARGEST_WRITE = std::size_t{1} << 20;

static bool writeInPieces(FileHandle file, const std::uint8_t* data, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const int piece = static_cast<int>(std::min(LARGEST_WRITE, count - done));
    if (fileWrite(file, data + done, piece) != piece) return false;
    done += static_cast<std::size_t>(piece);
  }
  return true;
}

BlockWriter::BlockWriter(FileHandle file, std::size_t blockSize)
    : file_(file), blockSize_(blockSize), blocks_{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[blockSize]), nullptr} {}

// The thread starts with the first full block: an output that fits one block
// is written by finish in the caller's thread.
void BlockWriter::startWriter() {
  triedThread_ = true;
  blocks_[1].reset(new std::uint8_t[blockSize_]);
  try {
    writer_ = startQuietThread(&BlockWriter::writeLoop, this);
  } catch (const std::system_error&) {
    // Written in the caller's thread instead (see handOver).
  }
}

BlockWriter::~BlockWriter() { finish(); }

std::span<std::uint8_t> BlockWriter::room() {
  return std::span<std::uint8_t>(blocks_[filling_].get() + fill_, blockSize_ - fill_);
}

void BlockWriter::writeLoop() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [this] { return queued_ != 0 || stopping_; });
    if (queued_ == 0) return;
    const std::uint8_t* const block = blocks_[1 - filling_].get();
    const std::size_t count = queued_;
    held.unlock();
    const bool written = writeInPieces(file_, block, count);
    const int error = errno;
    held.lock();
    if (!written && !failed_) {
      failed_ = true;
      error_ = error;
    }
    queued_ = 0;
    changed_.notify_all();
  }
}

bool BlockWriter::waitForWriter() {
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [this] { return queued_ == 0; });
  if (failed_) errno = error_;
  return !failed_;
}

bool BlockWriter::flush() {
  if (!triedThread_) startWriter();
  return handOver();
}

bool BlockWriter::handOver() {
  if (file_ == nullptr) return false;
  if (!writer_.joinable()) {
    const std::size_t count = fill_;
    fill_ = 0;
    return writeInPieces(file_, blocks_[filling_].get(), count);
  }
  if (!waitForWriter()) return false;
  if (fill_ == 0) return true;
  {
    const std::lock_guard<std::mutex> held(lock_);
    queued_ = fill_;
    filling_ = 1 - filling_;
  }
  fill_ = 0;
  changed_.notify_all();
  return true;
}

bool BlockWriter::finish() {
  const bool flushed = handOver();
  const int error = errno;
  if (writer_.joinable()) {
    const bool written = waitForWriter();
    const int writeError = errno;
    {
      const std::lock_guard<std::mutex> held(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    errno = written ? error : writeError;
    return flushed && written;
  }
  errno = error;
  return flushed;
}

bool putBytes(BlockWriter* writer, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!writer->flushWhenBelow(1)) return false;
    const std::span<std::uint8_t> room = writer->room();
    const std::size_t take = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), take);
    writer->taken(take);
    bytes = bytes.subspan(take);
  }
  return true;
}

}  // namespace huff
