// See fittree.h.
#include "huffman/fittree.h"

#include <cerrno>

#include "huffman/arena.h"

namespace huff {

bool fitArrayTree(const FrequencyTable& counts, arrayTree* tree) {
  const NodeArena arena;
  const BinTree root = huffmanBuild(&counts);
  if (arena.exhausted()) {
    errno = ENOMEM;
    return false;
  }
  *tree = arrayTree{};
  arrayTreeInit(tree);
  huffmanToArrayTree(root, tree);
  return true;
}

}  // namespace huff
