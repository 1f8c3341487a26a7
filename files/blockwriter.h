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
//
// An output in memory (MemoryOutput: a buffer that grows, or a caller's room
// of a fixed size) is written in place: each block is the output's own
// memory, so what is coded into a block is not copied, and no thread is
// started.  Where a fixed room has fewer bytes left than a block must hold
// (a coder's margin past its last byte), the block is the writer's own and
// is copied into the room; bytes that do not fit fail with ENOSPC.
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

class MemoryOutput {
 public:
  virtual ~MemoryOutput() = default;
  // Room past the first used bytes of the output, in the output's own memory
  // (the bytes before stay as they are): at least least bytes and at most
  // most where the output grows (no more than it was told to hold, where it
  // can), what is left up to most where it is fixed (perhaps less than least,
  // or nothing).  It may throw std::bad_alloc.
  virtual std::span<std::uint8_t> room(std::size_t used, std::size_t least, std::size_t most) = 0;
  // The output holds its first used bytes and no more.
  virtual void finish(std::size_t used) = 0;
  // The output will hold bytes, as far as is known: room for them may be
  // made at once.
  virtual void reserve(std::size_t /*bytes*/) {}
};

// A stream, or memory.
struct OutputTarget {
  OutputTarget(FileHandle file) : file(file) {}  // NOLINT(google-explicit-constructor): a stream is a target
  OutputTarget(MemoryOutput* memory) : memory(memory) {}  // NOLINT(google-explicit-constructor)
  FileHandle file = nullptr;
  MemoryOutput* memory = nullptr;
};

class BlockWriter {
 public:
  BlockWriter(const OutputTarget& target, std::size_t blockSize);
  ~BlockWriter();  // waits for the last write
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // The free part of the block being filled; say how much was used with taken().
  std::span<std::uint8_t> room();
  void taken(std::size_t bytes) { fill_ += bytes; }
  std::size_t filled() const { return fill_; }  // bytes of the block taken
  // Hands the block to the writing thread; false (errno set) when a write failed.
  bool flush();
  // Room for at least minimum (at most blockSize()) bytes, flushing the
  // block where it has less; false (errno set) when a write failed or a
  // fixed memory has no such room.
  bool flushWhenBelow(std::size_t minimum);
  std::size_t blockSize() const { return blockSize_; }
  bool inMemory() const { return memory_ != nullptr; }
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
  bool nextRegion(std::size_t least);
  bool settle();

  FileHandle file_;
  MemoryOutput* memory_;
  std::size_t used_ = 0;                // memory: the bytes before the current block
  std::span<std::uint8_t> region_{};    // memory: the current block
  std::unique_ptr<std::uint8_t[]> bounce_;  // memory: a block of the writer's, made where it is needed
  bool bouncing_ = false;                   // memory: region_ is bounce_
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
