// huffdump stat TEXT [TREE]: the text's entropy and its packed sizes with the
// built-in tree, a tree fitted to it and TREE; the exit status.  A TEXT that
// is a regular .hz file, given without a TREE, is shown as its frames.
#pragma once

#include "programs/huffdump/view_support.h"

namespace huff {

int statView(const ViewOptions& options);

}  // namespace huff
