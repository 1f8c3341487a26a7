// -b: how fast and how small each level packs a file, as zstd -b tells it:
// the file read once, then packed and expanded in memory at each level asked,
// one line a level.
#pragma once

#include <string>

#include "programs/huffz/jobfiles.h"
#include "programs/huffz/report.h"

namespace huff {

void benchJob(HuffzRun* run, const FilePlace& place);

}  // namespace huff
