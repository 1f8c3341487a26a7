// The one walk of an array tree from a node down to its leaves, which every
// table of codes, code lengths and decoding is made from.
//
// The walk visits nodes in preorder, Left before Right, so that leaves come in
// left-first order (where two leaves hold one byte, the later one is the one a
// table keeps).  Its stack is on the heap, so no depth of tree costs the
// caller's stack anything.  It trusts no link: only links in range are
// followed (inRange), a leaf is a node whose two links both lead nowhere (as
// arrayTreeIsLeaf has it), and it stops after TREE_NODES visits, so a tree
// that has not passed the check (one with a cycle, or a node reached twice)
// still ends it.  Every node visited pushes at most two, so the stack never
// holds more than TREE_NODES + 1 entries.
//
// Each node carries a state, made from its parent's: the root's is given, and
// child(parentState, goesRight) makes a child's (a code, a depth, a path).
// visit(index, node, state, isLeaf) is called for every node; for an inner
// node it returns whether to go below it.
#pragma once

#include <cstdint>
#include <vector>

#include "arraytree/arraytree.h"

namespace huff {

template <class State, class Child, class Visit>
void arrayTreeWalk(const arrayTree& tree, std::int16_t top, const State& topState, Child child, Visit visit) {
  if (!inRange(top)) return;
  struct Pending {
    std::int16_t index;
    State state;
  };
  std::vector<Pending> pending;
  pending.reserve(TREE_NODES + 1);
  pending.push_back(Pending{top, topState});
  for (int visits = 0; !pending.empty() && visits < TREE_NODES; ++visits) {
    const Pending next = std::move(pending.back());
    pending.pop_back();
    const arrayTreeNode& node = tree.arrayTree[next.index];
    const bool hasLeft = inRange(node.Left);
    const bool hasRight = inRange(node.Right);
    const bool isLeaf = !hasLeft && !hasRight;
    if (!visit(next.index, node, next.state, isLeaf) || isLeaf) continue;
    if (hasRight) pending.push_back(Pending{node.Right, child(next.state, true)});
    if (hasLeft) pending.push_back(Pending{node.Left, child(next.state, false)});
  }
}

// The walk for a visit of the leaves alone: leaf(index, node, state) for each.
template <class State, class Child, class Leaf>
void arrayTreeForEachLeaf(const arrayTree& tree, std::int16_t top, const State& topState, Child child, Leaf leaf) {
  arrayTreeWalk(tree, top, topState, child,
                [&](std::int16_t index, const arrayTreeNode& node, const State& state, bool isLeaf) {
                  if (isLeaf) leaf(index, node, state);
                  return true;
                });
}

// The depth of a node as its state: the length of its code.
inline int arrayTreeChildDepth(int depth, bool) { return depth + 1; }

}  // namespace huff
