// The one walk of an array tree from a node down to its leaves with the path
// to each, which every table of codes, code lengths and decoding is made from
// (arrayTreeWalk, in arraytree.h, is the walk that hands its callbacks the
// bytes of the nodes alone).
//
// The walk visits nodes in preorder, Left before Right, so that leaves come in
// left-first order (where two leaves hold one byte, the later one is the one a
// table keeps).  It trusts no link: only links in range are followed
// (inRange), a leaf is a node whose two links both lead nowhere (as
// arrayTreeIsLeaf has it), and it stops after TREE_NODES visits, so a tree
// that has not passed the check (one with a cycle, or a node reached twice)
// still ends it.  Every node visited pushes at most two, so its stack, which
// is its own, holds at most TREE_NODES + 1 entries, and no depth of tree costs
// the caller's stack more than that.
//
// The path of the node being visited is kept in one place and changed a step
// at a time, as the packed format orders code bits: step k in bit k, set when
// it goes Right.  Bits from the depth on are 0, so a leaf's path is its code
// as the fast kernels hold it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "arraytree/arraytree.h"

namespace huff {

// No walk goes deeper than TREE_NODES - 1 steps.
using ArrayTreePath = std::array<std::uint64_t, TREE_NODES / 64>;

// A node as the walk meets it.
struct ArrayTreePathNode {
  std::int16_t index;
  const arrayTreeNode& node;
  unsigned depth;  // steps from the start node
  bool isLeaf;
  const ArrayTreePath& path;  // the steps from the start node

  bool stepGoesRight(unsigned step) const { return ((path[step / 64] >> (step % 64)) & 1) != 0; }
};

// visit(const ArrayTreePathNode&) is called for every node; for an inner node it
// returns whether to go below it.
template <class Visit>
void arrayTreeWalkPaths(const arrayTree& tree, std::int16_t top, Visit visit) {
  if (!inRange(top)) return;
  struct Pending {
    std::int16_t index;
    std::uint16_t depth;
    bool right;  // the step into it
  };
  std::array<Pending, TREE_NODES + 1> pending;
  std::size_t count = 0;
  pending[count++] = Pending{top, 0, false};
  ArrayTreePath path{};
  unsigned pathEnd = 0;  // no bit is set from here on
  for (int visits = 0; count > 0 && visits < TREE_NODES; ++visits) {
    const Pending next = pending[--count];
    // The steps from the node's depth - 1 on belong to the path visited before.
    if (next.depth > 0) {
      const unsigned step = next.depth - 1u;
      for (unsigned word = step / 64 + 1; 64 * word < pathEnd; ++word) path[word] = 0;
      const std::uint64_t below = (std::uint64_t{1} << (step % 64)) - 1;
      path[step / 64] = (path[step / 64] & below) | (std::uint64_t{next.right} << (step % 64));
    }
    pathEnd = next.depth;
    const arrayTreeNode& node = tree.arrayTree[next.index];
    const bool hasLeft = inRange(node.Left);
    const bool hasRight = inRange(node.Right);
    const bool isLeaf = !hasLeft && !hasRight;
    if (!visit(ArrayTreePathNode{next.index, node, next.depth, isLeaf, path}) || isLeaf) continue;
    const auto below = static_cast<std::uint16_t>(next.depth + 1);
    if (hasRight) pending[count++] = Pending{node.Right, below, true};
    if (hasLeft) pending[count++] = Pending{node.Left, below, false};
  }
}

// The walk for a visit of the leaves alone.
template <class Leaf>
void arrayTreeForEachLeaf(const arrayTree& tree, std::int16_t top, Leaf leaf) {
  arrayTreeWalkPaths(tree, top, [&](const ArrayTreePathNode& at) {
    if (at.isLeaf) leaf(at);
    return true;
  });
}

}  // namespace huff
