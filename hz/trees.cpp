// Trees for .hz files (see trees.h).  The code lengths come from one walk of
// the tree with an explicit stack, so that a tree 255 levels deep costs no
// recursion.
#include "hz/trees.h"

#include <utility>
#include <vector>

#include "files/packedstream.h"

namespace huff {

static bool isNode(std::int16_t index) { return index >= 0 && index < TREE_NODES; }

CodeLengths hzCodeLengths(const arrayTree& tree) {
  CodeLengths lengths{};
  std::vector<std::pair<std::int16_t, int>> pending;
  if (isNode(tree.topNode)) pending.emplace_back(tree.topNode, 0);
  for (int visits = 0; !pending.empty() && visits < TREE_NODES; ++visits) {
    const auto [index, depth] = pending.back();
    pending.pop_back();
    const arrayTreeNode& node = tree.arrayTree[index];
    if (!isNode(node.Left) && !isNode(node.Right)) {
      lengths[static_cast<unsigned char>(node.Node)] = depth;
      continue;
    }
    if (isNode(node.Right)) pending.emplace_back(node.Right, depth + 1);
    if (isNode(node.Left)) pending.emplace_back(node.Left, depth + 1);
  }
  return lengths;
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
