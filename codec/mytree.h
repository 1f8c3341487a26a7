// The built-in tree: a complete Huffman tree over all 256 byte values, used
// whenever no tree file is named.  Packed files made with it expand only with it.
#pragma once

#include "arraytree/arraytree.h"

namespace huff {

extern const arrayTree mytree_data;

// Whether tree codes as the built-in tree does: the same root and the same
// nodes.  Coders set up for it take tables made once for the process, which
// a short text would otherwise spend most of its time making.
bool isBuiltinTree(const arrayTree& tree) noexcept;

}  // namespace huff
