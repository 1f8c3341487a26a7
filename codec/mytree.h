// The built-in tree: a complete Huffman tree over all 256 byte values, used
// whenever no tree file is named.  Packed files made with it expand only with it.
#pragma once

#include "arraytree/arraytree.h"

namespace huff {

extern const arrayTree mytree_data;

}  // namespace huff
