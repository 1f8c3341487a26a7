// Trees for .hz files (see trees.h).  The code lengths are the depths of the
// leaves on the one walk of the tree (arraytree/treewalk.h).
#include "hz/trees.h"

#include "arraytree/treewalk.h"
#include "codec/mytree.h"
#include "files/packedstream.h"

namespace huff {

static CodeLengths walkedLengths(const arrayTree& tree) {
  CodeLengths lengths{};
  arrayTreeForEachLeaf(tree, tree.topNode, [&](const ArrayTreePathNode& leaf) {
    lengths[static_cast<unsigned char>(leaf.node.Node)] = static_cast<int>(leaf.depth);
  });
  return lengths;
}

// The built-in tree's are asked for by every text that is sized against it.
CodeLengths hzCodeLengths(const arrayTree& tree) {
  if (!isBuiltinTree(tree)) return walkedLengths(tree);
  static const CodeLengths builtin = walkedLengths(mytree_data);
  return builtin;
}

std::uint64_t hzCodeBits(const FrequencyTable& counts, const CodeLengths& lengths) {
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 256; ++byte) {
    bits += static_cast<std::uint64_t>(counts[byte]) * static_cast<std::uint64_t>(lengths[byte]);
  }
  return bits;
}

std::uint64_t hzStreamBytes(const FrequencyTable& counts, const CodeLengths& lengths) {
  return packedStreamBytes(hzCodeBits(counts, lengths));
}

}  // namespace huff
