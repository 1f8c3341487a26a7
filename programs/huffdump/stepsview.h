// huffdump steps [--all] TEXT: the merges that build the Huffman tree of
// TEXT, in order; the exit status.
#pragma once

#include "programs/huffdump/view_support.h"

namespace huff {

int stepsView(const ViewOptions& options);

}  // namespace huff
