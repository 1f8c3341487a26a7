// The block reader (see blockreader.h).  Two slots: the thread fills one while
// the caller uses the other.  A read shorter than a block, at the end of the
// file or on an error, is the last one.
#include "files/blockreader.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/quietthread.h"

namespace huff {

BlockReader::BlockReader(FileHandle file, std::size_t blockSize, const BlockSeen* seen)
    : file_(file),
      blockSize_(blockSize),
      seen_(seen),
      blocks_{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[blockSize]), nullptr} {
  // Reading ahead from a pipe or a terminal could wait for bytes that the
  // caller no longer wants, and keep it from ending.
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t at = ftello(file);
  startReadingAhead(at >= 0 && status.st_size >= at ? static_cast<std::uint64_t>(status.st_size - at) : blockSize);
}

BlockReader::BlockReader(const TextSource& source, std::uint64_t offset, std::size_t blockSize, const BlockSeen* seen)
    : source_(source), offset_(offset), blockSize_(blockSize), seen_(seen) {
  if (source.inMemory()) return;
  blocks_[0].reset(new std::uint8_t[blockSize]);
  const std::optional<std::uint64_t> size = source.size();
  startReadingAhead(size && *size >= offset ? *size - offset : blockSize);
}

// A file that fits one block has nothing to read ahead.
void BlockReader::startReadingAhead(std::uint64_t left) {
  if (left < blockSize_) return;
  blocks_[1].reset(new std::uint8_t[blockSize_]);
  try {
    reader_ = startQuietThread(&BlockReader::readLoop, this);
  } catch (const std::system_error&) {
    // Read in the caller's thread instead (see next).
  }
}

BlockReader::~BlockReader() {
  if (!reader_.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

std::size_t BlockReader::readInto(int slot) {
  std::size_t got = 0;
  if (source_) {
    const ReadAtResult read = readAllAt(source_->fd(), offset_, std::span(blocks_[slot].get(), blockSize_));
    got = read.bytes;
    offset_ += got;
    readFailed_ = read.error != 0;
    error_ = read.error;
  } else {
    got = static_cast<std::size_t>(fileRead(file_, blocks_[slot].get(), static_cast<int>(blockSize_)));
    if (std::ferror(file_) != 0) {
      readFailed_ = true;
      error_ = errno;
    }
  }
  if (seen_ != nullptr && got > 0) seen_->seen(seen_->context, std::span<const std::uint8_t>(blocks_[slot].get(), got));
  return got;
}

void BlockReader::readLoop() {
  for (int slot = 0;; slot = 1 - slot) {
    {
      std::unique_lock<std::mutex> held(lock_);
      changed_.wait(held, [this, slot] { return !full_[slot] || stopping_; });
      if (stopping_) return;
    }
    // The slot is the thread's alone until it is marked full.
    const std::size_t got = readInto(slot);
    {
      const std::lock_guard<std::mutex> held(lock_);
      size_[slot] = got;
      full_[slot] = true;
    }
    changed_.notify_all();
    if (got < blockSize_) return;
  }
}

std::span<const std::uint8_t> BlockReader::next() {
  if (finished_) return {};
  if (source_ && source_->inMemory()) {
    const std::span<const std::uint8_t> block = source_->memoryAt(offset_, blockSize_);
    offset_ += block.size();
    if (seen_ != nullptr && !block.empty()) seen_->seen(seen_->context, block);
    if (block.size() < blockSize_) finished_ = true;
    return block;
  }
  const int slot = taking_;
  std::size_t got = 0;
  if (!reader_.joinable()) {
    got = readInto(slot);
  } else {
    std::unique_lock<std::mutex> held(lock_);
    if (holding_) {
      full_[1 - slot] = false;  // the caller is done with the block it had
      changed_.notify_all();
    }
    changed_.wait(held, [this, slot] { return full_[slot]; });
    got = size_[slot];
  }
  holding_ = true;
  if (reader_.joinable()) taking_ = 1 - slot;
  if (got < blockSize_) finished_ = true;
  return std::span<const std::uint8_t>(blocks_[slot].get(), got);
}

bool BlockReader::failed() {
  if (!finished_) return false;
  if (readFailed_) errno = error_;
  return readFailed_;
}

}  // namespace huff
