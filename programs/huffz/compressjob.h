// The compression job of huffz: one input packed into an .hz file, its
// failures reported and its status left in the run.
#pragma once

#include <string>

#include "programs/huffz/jobfiles.h"
#include "programs/huffz/report.h"

namespace huff {

void compressJob(HuffzRun* run, const FilePlace& place);

}  // namespace huff
