// What a batch of frames may hold, packing and expanding side by side: a
// batch is what the crew's threads code or decode between two hand-overs to
// the writer.  A batch grows with the threads, not with the file, so memory
// does too; and the bytes are the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hz/frame.h"

namespace huff {

// So much text in so many frames.
struct HzBatchLimits {
  std::uint64_t bytes;
  std::size_t frames;
};

// The limits on threads threads: perThread for each, and at most most
// however many threads.
constexpr HzBatchLimits hzBatchLimits(unsigned threads, HzBatchLimits perThread, HzBatchLimits most) {
  const unsigned count = threads > 1 ? threads : 1;
  return HzBatchLimits{perThread.bytes * count < most.bytes ? perThread.bytes * count : most.bytes,
                       perThread.frames * count < most.frames ? perThread.frames * count : most.frames};
}

// Packing: a batch is a window for each thread, read, fitted and coded by
// it, each holding its text, its counts and the room of its frame twice
// (one batch is coded while the other is written): some 3 MB a window at
// most, so that 64 MB hold every window of a batch on any number of threads.
inline constexpr std::size_t HZ_PACK_WINDOWS_MOST = 12;
constexpr std::size_t hzPackBatchWindows(unsigned threads) {
  return threads < 1 ? 1 : threads < HZ_PACK_WINDOWS_MOST ? threads : HZ_PACK_WINDOWS_MOST;
}

// Expanding: a batch fills one of the writer's two blocks, which have room
// for a batch and a frame of the largest written.
inline constexpr HzBatchLimits HZ_EXPAND_BATCH_PER_THREAD{std::uint64_t{1} << 20, 32};
inline constexpr HzBatchLimits HZ_EXPAND_BATCH_MOST{std::uint64_t{16} << 20, 512};
constexpr HzBatchLimits hzExpandBatchLimits(unsigned threads) {
  return hzBatchLimits(threads, HZ_EXPAND_BATCH_PER_THREAD, HZ_EXPAND_BATCH_MOST);
}

}  // namespace huff
