// Checks an array tree before anything is coded with it.
//
// A tree file comes from outside, so its links may point anywhere.  A tree that
// passes can be coded and decoded without any further check: every link below
// topNode is in range, no node is reached twice, every node has no child or
// two, and the root is not a leaf, so every code is 1 to 255 bits long.
//
// The check and the leaf symbols are constexpr, so that the tree compiled into
// the program is held to the same check as a loaded one, when it is compiled
// (codec/mytree.cpp), and the check's refusal is a value (what and where),
// which the programs word.  Both go down the tree with an explicit stack and
// mark each node when it is first reached, so each node enters the stack at
// most once and a damaged record costs no more than a sound one.
#pragma once

#include <array>
#include <cstdint>

#include "arraytree/arraytree.h"
#include "common/failure.h"

namespace huff {

namespace treecheck_detail {
// The nodes still to visit; each node can be pushed once only.
struct PendingNodes {
  bool reached[TREE_NODES] = {};
  std::int16_t stack[TREE_NODES] = {};
  int count = 0;

  constexpr bool push(std::int16_t node) {
    if (reached[node]) return false;
    reached[node] = true;
    stack[count++] = node;
    return true;
  }
  constexpr std::int16_t pop() { return stack[--count]; }
  constexpr bool empty() const { return count == 0; }
};
}  // namespace treecheck_detail

// Done when the tree is sound; otherwise TreeRefused with the refusal and the
// node (and link) where the walk found it.
constexpr Failure arrayTreeCheck(const arrayTree* tree) {
  const auto refused = [](Refusal refusal, int node = -1, int link = -1) {
    return Failure{.code = Failed::TreeRefused, .refusal = refusal, .node = node, .link = link};
  };
  const std::int16_t top = tree->topNode;
  if (top == NO_NODE) return refused(Refusal::TreeEmpty);
  if (!inRange(top)) return refused(Refusal::TopOutOfRange, top);

  treecheck_detail::PendingNodes pending;
  pending.push(top);
  while (!pending.empty()) {
    const std::int16_t index = pending.pop();
    const arrayTreeNode& node = tree->arrayTree[index];
    if (node.Left != NO_NODE && !inRange(node.Left)) return refused(Refusal::LeftOutOfRange, index, node.Left);
    if (node.Right != NO_NODE && !inRange(node.Right)) return refused(Refusal::RightOutOfRange, index, node.Right);
    const bool hasLeft = node.Left != NO_NODE;
    const bool hasRight = node.Right != NO_NODE;
    if (!hasLeft && !hasRight) {
      if (index == top) return refused(Refusal::RootIsLeaf, index);
      continue;
    }
    if (hasLeft != hasRight) return refused(Refusal::OneChild, index);
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (!pending.push(child)) return refused(Refusal::ReachedTwice, child);
    }
  }
  return {};
}

// Sets entry b of present to whether byte b stands at a leaf reachable from
// topNode (every entry is written).  Meant for a tree that has passed
// arrayTreeCheck; any other record gives an answer without harm.
constexpr void arrayTreeLeafSymbols(const arrayTree* tree, std::array<bool, 256>* present) {
  present->fill(false);
  const std::int16_t top = tree->topNode;
  if (!inRange(top)) return;
  treecheck_detail::PendingNodes pending;
  pending.push(top);
  while (!pending.empty()) {
    const arrayTreeNode& node = tree->arrayTree[pending.pop()];
    if (!inRange(node.Left) && !inRange(node.Right)) {
      (*present)[static_cast<unsigned char>(node.Node)] = true;
      continue;
    }
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (inRange(child)) pending.push(child);
    }
  }
}

}  // namespace huff
