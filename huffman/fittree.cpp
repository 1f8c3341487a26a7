// See fittree.h.
#include "huffman/fittree.h"

#include <cerrno>

#include "huffman/arena.h"

namespace huff {

Failure fitArrayTree(const FrequencyTable& counts, arrayTree* tree) {
  const NodeArena arena;
  const BinTree root = huffmanBuild(&counts);
  // A failed allocation shows up only as an empty list or subtree, so the arena is asked before
  // root is copied.
  if (arena.exhausted()) return {Failed::OutOfMemory, ENOMEM};
  *tree = arrayTree{};
  arrayTreeInit(tree);
  huffmanToArrayTree(root, tree);
  return {};
}

}  // namespace huff
