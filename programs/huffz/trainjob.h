// --train: one tree file fitted to the bytes of many samples together, for
// data that comes in many small files, each too small to pay for a tree of
// its own.
#pragma once

#include "programs/huffz/report.h"

namespace huff {

// The longest code of a trained tree.  Every byte value gets a code, so a
// byte that the samples never held costs at most this many bits, not the
// hundreds of bits at the end of a long chain.
inline constexpr int TRAINED_MAX_CODE_LENGTH = 16;

// Counts every input (folders under -r), a sample that fails reported and
// the rest still counted, and writes the tree file named by -o, refused
// before anything is read when it exists, unless -f.  No tree is written when
// no sample could be read or the samples hold no bytes.
void trainJob(HuffzRun* run);

}  // namespace huff
