// Shared helpers of the array-tree tests: records with known contents, record
// comparison, a scratch folder and a scripted bit source.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arraytree/arraytree.h"
#include "support/scratch.h"

namespace treetest {

// An initialised tree whose Node bytes all hold fill (arrayTreeInit keeps them).
inline huff::arrayTree freshTree(char fill = 0) {
  huff::arrayTree tree;
  for (huff::arrayTreeNode& node : tree.arrayTree) node.Node = fill;
  huff::arrayTreeInit(&tree);
  return tree;
}

// A record with every member set, so that any change shows.
inline huff::arrayTree patternedTree() {
  huff::arrayTree tree;
  for (int k = 0; k < huff::TREE_NODES; ++k) {
    tree.arrayTree[k].Left = static_cast<std::int16_t>(k * 3 - 700);
    tree.arrayTree[k].Node = static_cast<char>(k * 7);
    tree.arrayTree[k].Right = static_cast<std::int16_t>(1000 - k * 5);
  }
  tree.topNode = 123;
  tree.firstFreeNode = 321;
  return tree;
}

// Empty when the records hold the same members, else the first difference.
inline std::string treeDifference(const huff::arrayTree& a, const huff::arrayTree& b) {
  if (a.topNode != b.topNode) return "topNode " + std::to_string(a.topNode) + " vs " + std::to_string(b.topNode);
  if (a.firstFreeNode != b.firstFreeNode) {
    return "firstFreeNode " + std::to_string(a.firstFreeNode) + " vs " + std::to_string(b.firstFreeNode);
  }
  for (int k = 0; k < huff::TREE_NODES; ++k) {
    const huff::arrayTreeNode& x = a.arrayTree[k];
    const huff::arrayTreeNode& y = b.arrayTree[k];
    if (x.Left != y.Left || x.Node != y.Node || x.Right != y.Right) return "node " + std::to_string(k);
  }
  return "";
}

#define EXPECT_SAME_TREE(a, b) EXPECT_EQ(::treetest::treeDifference((a), (b)), "")

// A node at a fixed index: tests build records by hand.
struct NodeSpec {
  std::int16_t index;
  std::int16_t left;
  char node;
  std::int16_t right;
};

inline huff::arrayTree treeOf(std::int16_t top, const std::vector<NodeSpec>& nodes) {
  huff::arrayTree tree = freshTree();
  std::int16_t used = 0;
  for (const NodeSpec& given : nodes) {
    tree.arrayTree[given.index] = {given.left, given.node, given.right};
    if (given.index >= used) used = static_cast<std::int16_t>(given.index + 1);
  }
  tree.topNode = top;
  tree.firstFreeNode = used == huff::TREE_NODES ? huff::NO_NODE : used;
  return tree;
}

inline int lessThan(int symbol, int nodeSymbol) { return symbol < nodeSymbol ? 1 : 0; }

// A bit source that answers from a script and counts its calls; past the end
// of the script it answers '0'.
struct ScriptedBits {
  static inline std::string script;
  static inline std::size_t calls = 0;
  static void start(const std::string& bits) {
    script = bits;
    calls = 0;
  }
  static char next() {
    const char bit = calls < script.size() ? script[calls] : '0';
    ++calls;
    return bit;
  }
};

using testsupport::ScratchFolder;

}  // namespace treetest
