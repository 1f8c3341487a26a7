// The levels (see levels.h).  Every level fits a model to every window, and
// the coding costs about the same at each: what a level buys is how many
// trees a model may have and how hard its clustering looks, and at 1 a
// count of bytes alone, which is several times faster than one of pairs.
#include "hz/levels.h"

#include <algorithm>

namespace huff {

HzPlanOptions hzPlanOptionsOf(int level) {
  switch (std::clamp(level, HZ_LEVEL_FASTEST, HZ_LEVEL_SMALLEST)) {
    case 1: return {.maxTrees = 1, .seeds = 1, .codeBits = 12, .rounds = 0, .entryBits = 1};
    case 2: return {.maxTrees = 2, .seeds = 8, .codeBits = 11, .rounds = 1, .entryBits = 1, .groupWindows = 16};
    case 3: return {.maxTrees = 4, .seeds = 16, .codeBits = 11, .rounds = 1, .entryBits = 1, .groupWindows = 16};
    case 4: return {.maxTrees = 8, .seeds = 16, .codeBits = 11, .rounds = 1, .entryBits = 1, .groupWindows = 16};
    case 5: return {.maxTrees = 12, .seeds = 24, .codeBits = 11, .rounds = 1, .entryBits = 1, .groupWindows = 16};
    case 6: return {.maxTrees = 16, .seeds = 32, .codeBits = 11, .rounds = 1, .entryBits = 1, .groupWindows = 16};
    case 7: return {.maxTrees = 32, .seeds = 64, .codeBits = 11, .rounds = 2, .entryBits = 0.5, .groupWindows = 4};
    case 8: return {.maxTrees = 48, .seeds = 128, .codeBits = 11, .rounds = 2, .entryBits = 0.25, .groupWindows = 2};
    default: return {.maxTrees = 64, .seeds = 256, .codeBits = 11, .rounds = 3, .entryBits = 0};
  }
}

}  // namespace huff
