// huffdump dot [TREE] [TEXT]: the tree as Graphviz source, pruned to what
// TEXT uses; the exit status.
#pragma once

namespace huff {

int dotView(const char* treeName, const char* textName);

}  // namespace huff
