// How the fast engine divides its work: how many threads code one stream, and
// the sizes of the chunks that each takes.  The engine's entry points take the
// tuning for the thread count their caller gives; the tests hand in their own,
// to run many threads and small chunks on any machine.
#pragma once

#include <cstddef>

#include "common/workcrew.h"

namespace huff {

struct FastTuning {
  unsigned threads = 1;              // 1: one coding thread, as the engine always had
  std::size_t textChunk = 0;         // compression: text bytes per chunk (at least 64)
  std::size_t packedChunk = 0;       // expansion: packed bytes per chunk (at least 64)
  std::size_t windowBits = 0;        // expansion: how far into a chunk its decoding may fall into step
  WorkCrew* crew = nullptr;          // the run's crew, of threads threads; else the engine starts its own
};

// The most threads the engine uses, a crew's most (workcrew.h).
inline constexpr unsigned FAST_MAX_THREADS = CREW_MAX_THREADS;

// The blocks the engine reads: of text for compression, of packed bytes for
// expansion (less for an input that is smaller still).  One thread reads
// 512 KiB and 128 KiB; a crew, one chunk for each thread.
std::size_t fastTextBlock(const FastTuning& tuning);
std::size_t fastPackedBlock(const FastTuning& tuning);

// The chunk sizes the engine uses for this many threads (0: all, as
// crewThreads says).
FastTuning fastTuningFor(unsigned threads);
// The same for a crew the run has started, which the engine then uses.
FastTuning fastTuningFor(WorkCrew* crew);
}  // namespace huff
