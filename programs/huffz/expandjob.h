// The expansion job of huffz (-d, and -t): one .hz file expanded and checked,
// its failures reported and its status left in the run.
#pragma once

#include <string>

#include "programs/huffz/jobfiles.h"
#include "programs/huffz/report.h"

namespace huff {

void expandJob(HuffzRun* run, const FilePlace& place);

}  // namespace huff
