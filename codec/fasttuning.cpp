// The fast engine's default division of work (see fasttuning.h).
//
// Chunks are large enough that a round of the crew costs little beside the
// coding, and small enough that the memory of a run stays bounded whatever the
// input: with 15 threads, a text block of 15 x 512 KiB is read ahead while
// another is coded, and a packed block of 15 x 256 KiB likewise, where every
// chunk has room for one text byte per packed bit.  Past 16 threads the
// chunks shrink so that the blocks stay the same size.
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/fasttuning.h"

namespace huff {

constexpr std::size_t ONE_THREAD_TEXT_BLOCK = std::size_t{1} << 19;
constexpr std::size_t ONE_THREAD_PACKED_BLOCK = std::size_t{1} << 17;
constexpr std::size_t TEXT_CHUNK = std::size_t{512} << 10;
constexpr std::size_t PACKED_CHUNK = std::size_t{256} << 10;
constexpr std::size_t SMALLEST_CHUNK = std::size_t{64} << 10;
constexpr unsigned FULL_SIZE_THREADS = 16;
constexpr std::size_t WINDOW_BITS = 16384;

static unsigned threadsFromEnvironment() {
  const char* value = std::getenv("HUFF_THREADS");
  if (value == nullptr || *value == '\0') return 0;
  char* end = nullptr;
  const unsigned long threads = std::strtoul(value, &end, 10);
  if (*end != '\0' || value[0] == '-' || threads == 0) return 0;
  return static_cast<unsigned>(std::min<unsigned long>(threads, FAST_MAX_THREADS));
}

// The count of the innermost FastThreadsScope of this thread; 0 for none.
static thread_local unsigned scopedThreads = 0;

FastThreadsScope::FastThreadsScope(unsigned threads) noexcept : outer_(scopedThreads) {
  if (threads != 0) scopedThreads = std::min(threads, FAST_MAX_THREADS);
}

FastThreadsScope::~FastThreadsScope() { scopedThreads = outer_; }

unsigned fastDefaultThreads() {
  if (scopedThreads != 0) return scopedThreads;
  if (const unsigned chosen = threadsFromEnvironment(); chosen != 0) return chosen;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::clamp(static_cast<unsigned>(CPU_COUNT(&cpus)), 1u, FAST_MAX_THREADS);
}

static std::size_t chunkFor(std::size_t full, unsigned threads) {
  if (threads <= FULL_SIZE_THREADS) return full;
  return std::max(SMALLEST_CHUNK, full * FULL_SIZE_THREADS / threads);
}

FastTuning fastTuningFor(unsigned threads) {
  return FastTuning{std::clamp(threads, 1u, FAST_MAX_THREADS), chunkFor(TEXT_CHUNK, threads), chunkFor(PACKED_CHUNK, threads),
                    WINDOW_BITS};
}

std::size_t fastTextBlock(const FastTuning& tuning) {
  return tuning.threads > 1 ? tuning.threads * tuning.textChunk : ONE_THREAD_TEXT_BLOCK;
}

std::size_t fastPackedBlock(const FastTuning& tuning) {
  return tuning.threads > 1 ? tuning.threads * tuning.packedChunk : ONE_THREAD_PACKED_BLOCK;
}

FastTuning fastDefaultTuning() { return fastTuningFor(fastDefaultThreads()); }

}  // namespace huff
