// The levels (see levels.h).  Coarser cuts save little time, as the coding
// costs the same at every level: what a level buys is mostly the search, and
// at 1 the counting of runs that are never merged.
#include "hz/levels.h"

#include <algorithm>

namespace huff {

HzPlanOptions hzPlanOptionsOf(int level) {
  switch (std::clamp(level, HZ_LEVEL_FASTEST, HZ_LEVEL_SMALLEST)) {
    case 1: return {HZ_PIECE_BYTES, HZ_WINDOW_PIECES};
    case 2: return {HZ_PIECE_BYTES, 32};
    case 3: return {HZ_PIECE_BYTES, 16};
    case 4: return {HZ_PIECE_BYTES, 8};
    case 5: return {HZ_PIECE_BYTES, 2};
    case 6: return {HZ_PIECE_BYTES, 1};
    case 7: return {HZ_PIECE_BYTES / 2, 1};
    case 8: return {HZ_PIECE_BYTES / 4, 1};
    default: return {HZ_PIECE_BYTES_FINEST, 1};
  }
}

}  // namespace huff
