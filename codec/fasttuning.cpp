// The fast engine's default division of work (see fasttuning.h).
//
// Chunks are large enough that a round of the crew costs little beside the
// coding, and small enough that the memory of a run stays bounded whatever the
// input: with 15 threads, a text block of 15 x 512 KiB is read ahead while
// another is coded, and a packed block of 15 x 256 KiB likewise, where every
// chunk has room for one text byte per packed bit.  Past 16 threads the
// chunks shrink so that the blocks stay the same size.
#include <algorithm>

#include "codec/fasttuning.h"

namespace huff {

constexpr std::size_t TEXT_CHUNK = std::size_t{512} << 10;
constexpr std::size_t PACKED_CHUNK = std::size_t{256} << 10;
constexpr std::size_t SMALLEST_CHUNK = std::size_t{64} << 10;
constexpr unsigned FULL_SIZE_THREADS = 16;
constexpr std::size_t WINDOW_BITS = 16384;

static std::size_t chunkFor(std::size_t full, unsigned threads) {
  if (threads <= FULL_SIZE_THREADS) return full;
  return std::max(SMALLEST_CHUNK, full * FULL_SIZE_THREADS / threads);
}

FastTuning fastTuningFor(unsigned threads) {
  threads = crewThreads(threads);
  return FastTuning{threads, chunkFor(TEXT_CHUNK, threads), chunkFor(PACKED_CHUNK, threads), WINDOW_BITS};
}

std::size_t fastTextBlock(const FastTuning& tuning) {
  return tuning.threads > 1 ? tuning.threads * tuning.textChunk : FAST_TEXT_BLOCK;
}

std::size_t fastPackedBlock(const FastTuning& tuning) {
  return tuning.threads > 1 ? tuning.threads * tuning.packedChunk : FAST_PACKED_BLOCK;
}


}  // namespace huff
