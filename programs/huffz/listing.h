// -l: one line for each input, of what its header says; failures reported and
// the status left in the run.
#pragma once

#include "programs/huffz/report.h"

namespace huff {

void listInputs(HuffzRun* run);  // over all the names of the run

}  // namespace huff
