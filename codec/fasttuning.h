// How the fast engine divides its work: how many threads code one stream, and
// the sizes of the chunks that each takes.  The engine's entry points take the
// tuning for the thread count their caller gives; the tests hand in their own,
// to run many threads and small chunks on any machine.
#pragma once

#include <cstddef>

#include "common/workcrew.h"

namespace huff {

// How many threads share the work (the crew that runs it is the caller's, or
// the engine's own), and the chunks each takes.
struct FastTuning {
  unsigned threads = 1;              // 1: one coding thread
  std::size_t textChunk = 0;         // compression: text bytes per chunk (at least 64)
  std::size_t packedChunk = 0;       // expansion: packed bytes per chunk (at least 64)
  std::size_t windowBits = 0;        // expansion: how far into a chunk its decoding may fall into step
};

// The blocks of one thread, read and written: of text, and of packed bytes.
// A test that crosses a block's edge takes them from here.
inline constexpr std::size_t FAST_TEXT_BLOCK = std::size_t{1} << 19;
inline constexpr std::size_t FAST_PACKED_BLOCK = std::size_t{1} << 17;

// The blocks the engine reads: of text for compression, of packed bytes for
// expansion (less for an input that is smaller still).  One thread reads
// FAST_TEXT_BLOCK and FAST_PACKED_BLOCK; a crew, one chunk for each thread.
std::size_t fastTextBlock(const FastTuning& tuning);
std::size_t fastPackedBlock(const FastTuning& tuning);

// The chunk sizes the engine uses for this many threads (0: all, as
// crewThreads says; a run's crew: its threads()).
FastTuning fastTuningFor(unsigned threads);
}  // namespace huff
