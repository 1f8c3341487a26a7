// The shipped built-in tree (see shipped_tree.h): the dump's declaration,
// compiled as it stands into a variable of this file.
#include "support/shipped_tree.h"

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

}  // namespace testsupport
