// The levels of packing, as gzip's and zstd's: 1 the fastest, 9 the
// smallest, and the planner's parameters of each.  The public face's levels
// (huff::hz::LEVEL_*) are these.
#pragma once

#include "hz/plan.h"

namespace huff {

inline constexpr int HZ_LEVEL_FASTEST = 1;
inline constexpr int HZ_LEVEL_DEFAULT = 6;
inline constexpr int HZ_LEVEL_SMALLEST = 9;

// The parameters of a level from HZ_LEVEL_FASTEST to HZ_LEVEL_SMALLEST (one
// out of range is taken to the nearest): one tree a frame at 1, and ever more
// trees, searched ever harder, up to 64 at 9.
HzPlanOptions hzPlanOptionsOf(int level);

}  // namespace huff
