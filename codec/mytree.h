// The built-in tree: a complete Huffman tree over all 256 byte values, used
// whenever no tree file is named.  Packed files made with it expand only with it.
// A tree file is loaded over it, as every program and the public face load
// one, and checked before anything is coded with it.
#pragma once

#include <span>

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "files/bytefile.h"

namespace huff {

extern const arrayTree mytree_data;

// Whether tree codes as the built-in tree does: the same root and the same
// nodes.  Coders set up for it take tables made once for the process, which
// a short text would otherwise spend most of its time making.
bool isBuiltinTree(const arrayTree& tree) noexcept;

// Sets tree to the built-in tree with the named file loaded over it (an empty
// file replaces nothing) and checks the result: TreeRead with the errno when
// the file does not open or read, TreeRefused with the refusal when it does
// not load or fails the check; tree is then unspecified.  The file is read
// once, so a pipe or a FIFO serves as well.
Failure arrayTreeLoadUsable(arrayTree* tree, const char* name);
// The same from a stream already open (null: errno says why it did not open),
// which is read to its end and closed.
Failure arrayTreeLoadUsableOpened(arrayTree* tree, FileHandle file);
// The same from the bytes of a tree file in memory.
Failure arrayTreeLoadUsableImage(arrayTree* tree, std::span<const unsigned char> image);


}  // namespace huff
