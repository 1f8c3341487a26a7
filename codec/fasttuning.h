// How the fast engine divides its work: how many threads code one stream, and
// the sizes of the chunks that each takes.  The engine's entry points use
// fastDefaultTuning(); the tests hand in their own, to run many threads and
// small chunks on any machine.
#pragma once

#include <cstddef>

namespace huff {

struct FastTuning {
  unsigned threads = 1;              // 1: one coding thread, as the engine always had
  std::size_t textChunk = 0;         // compression: text bytes per chunk (at least 64)
  std::size_t packedChunk = 0;       // expansion: packed bytes per chunk (at least 64)
  std::size_t windowBits = 0;        // expansion: how far into a chunk its decoding may fall into step
};

// The most threads the engine uses: beyond this many the chunks would grow too
// small to gain.  A larger count asked for is taken as this.
inline constexpr unsigned FAST_MAX_THREADS = 64;

// The threads the process may use: HUFF_THREADS when it is set to a number of
// 1 or more, else the CPUs of the process's affinity mask; at most
// FAST_MAX_THREADS.
unsigned fastDefaultThreads();

// While one lives, fastDefaultThreads() gives threads (1 to FAST_MAX_THREADS;
// 0 leaves the default as it was) on the thread that made it, and on no
// other: a library call that is asked for a number of threads runs the
// engine and the .hz frames with that many, whatever the process's setting,
// without touching what other threads see.  Scopes nest.
class FastThreadsScope {
 public:
  explicit FastThreadsScope(unsigned threads) noexcept;
  ~FastThreadsScope();
  FastThreadsScope(const FastThreadsScope&) = delete;
  FastThreadsScope& operator=(const FastThreadsScope&) = delete;

 private:
  unsigned outer_;
};

// The blocks the engine reads: of text for compression, of packed bytes for
// expansion (less for an input that is smaller still).  One thread reads
// 512 KiB and 128 KiB; a crew, one chunk for each thread.
std::size_t fastTextBlock(const FastTuning& tuning);
std::size_t fastPackedBlock(const FastTuning& tuning);

// The chunk sizes the engine uses for this many threads.
FastTuning fastTuningFor(unsigned threads);
FastTuning fastDefaultTuning();
}  // namespace huff
