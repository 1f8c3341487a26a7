// See fittree.h.
#include "huffman/fittree.h"

namespace huff {

void fitArrayTree(const FrequencyTable& counts, arrayTree* tree) {
  const BinTree root = huffmanBuild(&counts);
  *tree = arrayTree{};
  arrayTreeInit(tree);
  huffmanToArrayTree(root, tree);
}

}  // namespace huff
