// huffdump dot [--top N] [--depth N] [TREE] [TEXT]: the tree as Graphviz
// source; the exit status.
#pragma once

#include "programs/huffdump/view_support.h"

namespace huff {

int dotView(const ViewOptions& options);

}  // namespace huff
