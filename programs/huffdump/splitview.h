// huffdump split PACKED [TREE]: the bits of a packed file split at each code,
// with the byte each stands for; the exit status.
#pragma once

#include "programs/huffdump/view_support.h"

namespace huff {

int splitView(const ViewOptions& options);

}  // namespace huff
