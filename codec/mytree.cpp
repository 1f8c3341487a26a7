// The built-in tree.  Its data lives in codec/mytree_data.inc, which holds
// exactly the text that the tree-as-source dump (dumpTreeAsCode)
// prints: the BEGIN comment, the declaration "arrayTree mytree_data = {...};"
// and the END comment, byte for byte.  Keeping the file in that form means a
// new built-in tree is made by generating a tree file and putting the dump in
// place of the .inc, with no hand editing, and a test can compare the file
// with the dump of the compiled record.
//
// The dump's declaration is neither const nor constexpr, so it is included
// inside a constexpr function whose local variable it declares; the function
// returns a copy, which makes the record a compile-time constant.  The exported
// object is constant-initialized from it (no start-up code, no order-of-
// initialization issue for other translation units), and the static_asserts
// below check the facts that the rest of the program relies on, so an edit that
// breaks them fails to compile.
#include "codec/mytree.h"

namespace huff {

namespace {

// The dump gives the 512 triples and the two members as one flat list, relying
// on brace elision; clang's -Wmissing-braces would flag every element.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-braces"
constexpr arrayTree builtinTree() {
#include "codec/mytree_data.inc"
  return mytree_data;
}
#pragma GCC diagnostic pop

constexpr arrayTree mytree_data_value = builtinTree();

// Every node 0..510 either has both children inside 0..510 or none, with
// Node 32 exactly on the nodes that have children, and left children in
// preorder (the next index).
constexpr bool isPreorderComplete(const arrayTree& tree) {
  int leaves = 0;
  for (int k = 0; k < TREE_NODES - 1; ++k) {
    const arrayTreeNode& node = tree.arrayTree[k];
    if (node.Left == NO_NODE && node.Right == NO_NODE) {
      ++leaves;
      continue;
    }
    if (node.Left != k + 1 || node.Right <= node.Left || node.Right >= TREE_NODES - 1) return false;
    if (node.Node != INTERNAL_SYMBOL) return false;
  }
  return leaves == 256;
}

static_assert(mytree_data_value.topNode == 0, "the root is node 0");
static_assert(mytree_data_value.firstFreeNode == 511, "511 nodes in use");
static_assert(mytree_data_value.arrayTree[511].Left == NO_NODE && mytree_data_value.arrayTree[511].Right == NO_NODE,
              "node 511 is free");
static_assert(mytree_data_value.arrayTree[511].Node == static_cast<char>(204), "node 511 holds the byte 204");
static_assert(mytree_data_value.arrayTree[0].Left == 1 && mytree_data_value.arrayTree[0].Node == INTERNAL_SYMBOL &&
                  mytree_data_value.arrayTree[0].Right == 414,
              "row 0 is (1, 32, 414)");
static_assert(mytree_data_value.arrayTree[5].Left == NO_NODE && mytree_data_value.arrayTree[5].Node == 'm' &&
                  mytree_data_value.arrayTree[5].Right == NO_NODE,
              "row 5 is the leaf of m");
static_assert(isPreorderComplete(mytree_data_value), "255 internal nodes with two children, 256 leaves, in preorder");

}  // namespace

extern constinit const arrayTree mytree_data = mytree_data_value;

}  // namespace huff
