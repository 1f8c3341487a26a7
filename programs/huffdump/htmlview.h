// huffdump html [--top N] [--depth N] [TREE] [TEXT]: one self-contained page
// that explores the tree in a browser, on standard output; the exit status.
#pragma once

#include "programs/huffdump/view_support.h"

namespace huff {

int htmlView(const ViewOptions& options);

}  // namespace huff
