// The block writer (see blockwriter.h).  Two blocks: the caller fills one while
// the thread writes the other; a flush waits only when the thread has not yet
// finished the block before.
#include "files/blockwriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "common/quietthread.h"

namespace huff {

BlockWriter::BlockWriter(const OutputTarget& target, std::size_t blockSize)
    : file_(target.file), memory_(target.memory), blockSize_(blockSize) {
  if (memory_ != nullptr) {
    region_ = memory_->room(0, 0, blockSize_);
  } else {
    blocks_[0].reset(new std::uint8_t[blockSize]);
  }
}

// Memory: what was filled is put in place, and the next block is the
// memory's own where it has least bytes for it, else one of the writer's
// (a fixed room near its end, where a coder needs a margin past the last
// byte it writes), whose bytes are copied into the room when it is done.
// false (ENOSPC) when bytes do not fit the room.
bool BlockWriter::nextRegion(std::size_t least) {
  if (!settle()) return false;
  region_ = memory_->room(used_, least, blockSize_);
  if (region_.size() >= least) return true;
  if (!bounce_) bounce_.reset(new std::uint8_t[blockSize_]);
  region_ = std::span(bounce_.get(), blockSize_);
  bouncing_ = true;
  return true;
}

// Memory: the bytes of the block counted as written, copied from the
// writer's own block into the room where they were put there.
bool BlockWriter::settle() {
  if (bouncing_ && fill_ > 0) {
    const std::span<std::uint8_t> room = memory_->room(used_, fill_, fill_);
    if (room.size() < fill_) {
      errno = ENOSPC;
      return false;
    }
    std::memcpy(room.data(), bounce_.get(), fill_);
  }
  bouncing_ = false;
  used_ += fill_;
  fill_ = 0;
  region_ = {};
  return true;
}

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
  if (memory_ != nullptr) return region_.subspan(fill_);
  return std::span<std::uint8_t>(blocks_[filling_].get() + fill_, blockSize_ - fill_);
}

bool BlockWriter::flushWhenBelow(std::size_t minimum) {
  if (room().size() >= minimum) return true;
  if (memory_ != nullptr) return nextRegion(minimum);
  if (!flush()) return false;
  if (room().size() >= minimum) return true;
  errno = ENOSPC;
  return false;
}

namespace {

// Writes the pieces straight to the descriptor, at most WRITE_PIECE_BYTES
// and IOV_MAX pieces a call, taking up after a short write.
bool writePieces(int fd, std::vector<iovec>& pieces) {
  std::size_t first = 0;
  while (first < pieces.size()) {
    std::size_t end = first;
    std::size_t bytes = 0;
    while (end < pieces.size() && end - first < IOV_MAX && bytes < WRITE_PIECE_BYTES) {
      bytes += pieces[end].iov_len;
      ++end;
    }
    // The last piece is cut so that the call stays within a MiB.
    iovec& last = pieces[end - 1];
    std::size_t cut = 0;
    if (bytes > WRITE_PIECE_BYTES) {
      cut = bytes - WRITE_PIECE_BYTES;
      last.iov_len -= cut;
    }
    const ssize_t wrote = writev(fd, pieces.data() + first, static_cast<int>(end - first));
    last.iov_len += cut;
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    for (auto left = static_cast<std::size_t>(wrote); left > 0;) {
      iovec& piece = pieces[first];
      const std::size_t take = std::min(left, piece.iov_len);
      piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + take;
      piece.iov_len -= take;
      left -= take;
      if (piece.iov_len == 0) ++first;
    }
    while (first < pieces.size() && pieces[first].iov_len == 0) ++first;
  }
  return true;
}

}  // namespace

// A block goes through the stream in pieces of at most WRITE_PIECE_BYTES (a
// stream writes a piece that size straight to the file); pieces handed on go
// straight to the descriptor once the stream's buffer is out, or through the
// stream where it has none.
bool BlockWriter::writeQueued(const std::uint8_t* block, std::size_t bytes, std::vector<iovec>& pieces) {
  for (std::size_t done = 0; done < bytes;) {
    const int count = static_cast<int>(std::min(bytes - done, WRITE_PIECE_BYTES));
    if (fileWrite(file_, block + done, count) != count) return false;
    done += static_cast<std::size_t>(count);
  }
  if (pieces.empty()) return true;
  if (std::fflush(file_) != 0) return false;
  const int fd = fileno(file_);
  if (fd >= 0) return writePieces(fd, pieces);
  // A stream with no descriptor (one of the caller's own, in memory) takes
  // the pieces through its own writes.
  for (const iovec& piece : pieces) {
    const auto* bytes = static_cast<const std::uint8_t*>(piece.iov_base);
    for (std::size_t done = 0; done < piece.iov_len;) {
      const int count = static_cast<int>(std::min(piece.iov_len - done, WRITE_PIECE_BYTES));
      if (fileWrite(file_, bytes + done, count) != count) return false;
      done += static_cast<std::size_t>(count);
    }
  }
  return true;
}

void BlockWriter::writeLoop() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    const std::uint8_t* const block = blocks_[1 - filling_].get();
    const std::size_t count = queued_;
    std::vector<iovec> pieces = std::move(queuedPieces_);
    held.unlock();
    const bool written = writeQueued(block, count, pieces);
    const int error = errno;
    held.lock();
    if (!written && !failed_) {
      failed_ = true;
      error_ = error;
    }
    queued_ = 0;
    queuedPieces_.clear();
    pending_ = false;
    changed_.notify_all();
  }
}

bool BlockWriter::waitForWriter() {
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [this] { return !pending_; });
  if (failed_) errno = error_;
  return !failed_;
}

bool BlockWriter::flush() {
  if (memory_ != nullptr) return nextRegion(1);
  if (!triedThread_) startWriter();
  return handOver();
}

bool BlockWriter::handOver() {
  if (file_ == nullptr) return false;
  if (!writer_.joinable()) {
    const std::size_t count = fill_;
    fill_ = 0;
    std::vector<iovec> none;
    return count == 0 || writeQueued(blocks_[filling_].get(), count, none);
  }
  if (!waitForWriter()) return false;
  if (fill_ == 0) return true;
  {
    const std::lock_guard<std::mutex> held(lock_);
    queued_ = fill_;
    pending_ = true;
    filling_ = 1 - filling_;
  }
  fill_ = 0;
  changed_.notify_all();
  return true;
}

// The first pieces are written in the caller's thread, as a first block is:
// an output of one batch (a small file's, and there are many small files)
// starts no thread, and the thread comes with the second.
bool BlockWriter::handOn(std::vector<iovec>* pieces) {
  if (memory_ != nullptr) {
    bool written = true;
    for (const iovec& piece : *pieces) {
      written = written && putBytes(this, std::span(static_cast<const std::uint8_t*>(piece.iov_base), piece.iov_len));
    }
    pieces->clear();
    return written;
  }
  if (!triedThread_ && handedOn_) startWriter();
  handedOn_ = true;
  if (file_ == nullptr) return false;
  if (!writer_.joinable()) {
    const std::size_t count = fill_;
    fill_ = 0;
    const bool written = writeQueued(blocks_[filling_].get(), count, *pieces);
    pieces->clear();
    return written;
  }
  if (!waitForWriter()) return false;
  {
    const std::lock_guard<std::mutex> held(lock_);
    queued_ = fill_;
    if (fill_ > 0) filling_ = 1 - filling_;
    queuedPieces_.swap(*pieces);
    pending_ = true;
  }
  fill_ = 0;
  pieces->clear();
  changed_.notify_all();
  return true;
}

bool BlockWriter::finish() {
  if (memory_ != nullptr) {
    const bool settled = settle();
    memory_->finish(used_);
    return settled;
  }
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
