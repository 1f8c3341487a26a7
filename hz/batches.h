// What a batch of frames may hold, packing and expanding side by side: a
// batch is what the crew's threads code or decode between two hand-overs to
// the writer, each frame into room made for the whole batch beforehand.  A
// batch grows with the threads, not with the file, so memory does too; and
// the bytes are the same whatever the number of threads.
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

// Packing: frames are often small (a stretch of a few KB with a tree of its
// own), so a thread takes up to a frame of the largest written or 32 frames,
// and one thread holds a frame or two.  Two batches are in memory at once,
// one coded while the other is written, each half of what one could be.
inline constexpr HzBatchLimits HZ_PACK_BATCH_PER_THREAD{HZ_FRAME_BYTES, 32};
inline constexpr HzBatchLimits HZ_PACK_BATCH_MOST{std::uint64_t{32} << 20, 512};
constexpr HzBatchLimits hzPackBatchLimits(unsigned threads) {
  const HzBatchLimits limits = hzBatchLimits(threads, HZ_PACK_BATCH_PER_THREAD, HZ_PACK_BATCH_MOST);
  return HzBatchLimits{limits.bytes / 2 > HZ_FRAME_BYTES ? limits.bytes / 2 : HZ_FRAME_BYTES,
                       limits.frames / 2 > 1 ? limits.frames / 2 : 1};
}

// Expanding: a batch fills one of the writer's two blocks, which have room
// for a batch and a frame of the largest written.
inline constexpr HzBatchLimits HZ_EXPAND_BATCH_PER_THREAD{std::uint64_t{1} << 20, 32};
inline constexpr HzBatchLimits HZ_EXPAND_BATCH_MOST{std::uint64_t{16} << 20, 512};
constexpr HzBatchLimits hzExpandBatchLimits(unsigned threads) {
  return hzBatchLimits(threads, HZ_EXPAND_BATCH_PER_THREAD, HZ_EXPAND_BATCH_MOST);
}

}  // namespace huff
