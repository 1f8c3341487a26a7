// Choosing the transform of a stretch of values from samples of it: planes
// of which width, a delta or none, and in which byte order, or no transform
// at all, so that a transform is kept only where it makes the file smaller.
//
// Each candidate is priced on the samples as the frames would code it: in
// pieces, each plane of a piece with a tree of its own, at the entropy of
// its bytes (with the bias of a count from few bytes taken out, so that the
// finer counts of narrow planes do not look better than they are) and the
// stored tree's bytes, spread over a block of values.  The planes of every
// width come from one count of the bytes by their place in eight; deltas
// are tried only for the width whose planes pay best (text, whose planes
// never do, costs one count), or for the width a header or the caller
// names.  A transform found without being asked for must save a
// margin beyond the noise of the samples.  Moving each value's highest bit
// to its lowest place (a float's sign) is tried beside the plain planes, and
// deltas beside them, not with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "values/valuetype.h"

namespace huff {

// A stretch shorter than this is not tried: a tree a plane costs more than
// its planes could save.
inline constexpr std::uint64_t VALUE_TRIAL_LEAST = std::uint64_t{32} << 10;

struct ValueSampleRange {
  std::uint64_t offset = 0;  // from the stretch's start, a multiple of 8
  std::size_t bytes = 0;
};

// Where to sample a stretch of bytes at a level (1 to 9): more and longer
// samples at the higher levels, at most an eighth of the stretch, evenly
// spread; none below VALUE_TRIAL_LEAST.
std::vector<ValueSampleRange> valuesTrialSamples(int level, std::uint64_t bytes);

struct ValueTrialAsk {
  int level = 6;
  // The values' type, where it is known (a header says it, or the caller):
  // only its width and byte order are tried, against no transform.
  std::optional<ValueType> type;
  // The caller named the type: its planes are kept, whatever they save.
  bool typeGiven = false;
  // The caller said whether to difference, and whether to move the sign.
  std::optional<bool> delta;
  std::optional<bool> signLast;
};

// The transform for the stretch that samples come from, each sample
// starting at a multiple of 8 bytes from the stretch's start.  Without a
// type, planes are named by their width as unsigned integers (u16, u32,
// u64).
ValueTransform valuesTrial(std::span<const std::span<const std::uint8_t>> samples, const ValueTrialAsk& ask);

}  // namespace huff
