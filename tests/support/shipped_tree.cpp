// The shipped built-in tree (see shipped_tree.h): the dump's declaration,
// compiled as it stands into a variable of this file.
#include "support/shipped_tree.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "codec/mytree.h"

namespace testsupport {

namespace shipped {
using huff::arrayTree;
// The dump relies on brace elision (see codec/mytree.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-braces"
#include "support/shipped_tree.inc"
#pragma GCC diagnostic pop
}  // namespace shipped

const huff::arrayTree& shippedTree() { return shipped::mytree_data; }

bool builtinTreeIsShipped() {
  const huff::arrayTree& builtin = huff::mytree_data;
  const huff::arrayTree& ours = shipped::mytree_data;
  for (int k = 0; k < huff::TREE_NODES; ++k) {
    const huff::arrayTreeNode& a = builtin.arrayTree[k];
    const huff::arrayTreeNode& b = ours.arrayTree[k];
    if (a.Left != b.Left || a.Node != b.Node || a.Right != b.Right) return false;
  }
  return builtin.topNode == ours.topNode && builtin.firstFreeNode == ours.firstFreeNode;
}

std::string builtinTinyText() {
  const huff::arrayTree& tree = huff::mytree_data;
  // Level by level from the root: the first leaf met is one of the nearest.
  std::vector<std::int16_t> level{tree.topNode};
  while (!level.empty()) {
    std::vector<std::int16_t> next;
    for (const std::int16_t node : level) {
      const huff::arrayTreeNode& at = tree.arrayTree[node];
      if (at.Left == huff::NO_NODE && at.Right == huff::NO_NODE) return std::string(4, at.Node);
      next.push_back(at.Left);
      next.push_back(at.Right);
    }
    level = std::move(next);
  }
  return {};
}

}  // namespace testsupport
