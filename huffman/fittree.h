// The tree fitted to a set of byte counts, in the form that is coded and saved:
// the Huffman tree of the counts copied into an array tree in preorder.  Generate
// mode saves exactly this tree, and the library's trees from counts are this
// tree, so the two cannot drift apart.
#pragma once

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "huffman/build.h"

namespace huff {

// tree starts all zero, so that the Node byte of the free node 511 (which no
// node sets) is 0 and the same counts always give the same tree file.  The
// linked tree is built in an arena of its own and freed once copied.
// OutOfMemory (error ENOMEM, tree unspecified) when memory ran out.
Failure fitArrayTree(const FrequencyTable& counts, arrayTree* tree);

}  // namespace huff
