// An output file written a block at a time, where the write of one block
// overlaps the filling of the next: a thread of its own takes each full block
// to the file while the caller fills the other block.  The kernel's copying of
// a block into the page cache is a large part of a run's time, and this way it
// no longer waits for the coder, nor the coder for it.
//
// Memory the caller has filled itself (the streams of frames, say) can be
// handed on as it is, without a copy into a block: the writing thread writes
// those pieces in turn, after everything handed over before.
//
// No single write() takes more than WRITE_PIECE_BYTES: on a machine whose
// page cache takes fresh memory from the host in batches, larger writes wait
// for it, while writes of at most a MiB do not, and lose nothing when the
// memory is warm.
//
// A failed write shows at the next flush or at finish, with errno set to the
// write's own error.  Where no thread can be started the blocks are written in
// the caller's thread, with the same results.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <sys/uio.h>

#include "files/bytefile.h"

namespace huff {

inline constexpr std::size_t WRITE_PIECE_BYTES = std::size_t{1} << 20;

class BlockWriter {
 public:
  BlockWriter(FileHandle file, std::size_t blockSize);
  ~BlockWriter();  // waits for the last write
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // The free part of the block being filled; say how much was used with taken().
  std::span<std::uint8_t> room();
  void taken(std::size_t bytes) { fill_ += bytes; }
  // Hands the block to the writing thread; false (errno set) when a write failed.
  bool flush();
  bool flushWhenBelow(std::size_t minimum) { return blockSize_ - fill_ >= minimum || flush(); }
  std::size_t blockSize() const { return blockSize_; }
  // Flushes, then hands pieces of the caller's memory to the writing thread,
  // to be written in order after everything before (the first pieces in the
  // caller's thread, so that an output of one batch starts no thread).  The memory must stay
  // as it is until the next handOn, flush or finish returns (each waits for
  // the writes before it).  false (errno set) when a write before failed.
  bool handOn(std::vector<iovec>* pieces);
  // Flushes and waits for every write; false (errno set) when one failed.
  bool finish();

 private:
  void startWriter();
  bool handOver();
  void writeLoop();
  bool writeQueued(const std::uint8_t* block, std::size_t bytes, std::vector<iovec>& pieces);
  bool waitForWriter();  // with lock_ held by the caller's unique_lock

  FileHandle file_;
  std::size_t blockSize_;
  // Not cleared: only what is written is ever read, and pages never touched cost no memory.
  std::array<std::unique_ptr<std::uint8_t[]>, 2> blocks_;
  int filling_ = 0;
  bool triedThread_ = false;
  bool handedOn_ = false;  // pieces were handed on before
  std::size_t fill_ = 0;

  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t queued_ = 0;  // bytes of blocks_[1 - filling_] still to be written
  std::vector<iovec> queuedPieces_;  // and the pieces handed on, once the block is out
  bool pending_ = false;    // either is still to be written
  bool stopping_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::thread writer_;
};

// Copies bytes into the writer's blocks; false (errno set) when a write failed.
bool putBytes(BlockWriter* writer, std::span<const std::uint8_t> bytes);

}  // namespace huff
