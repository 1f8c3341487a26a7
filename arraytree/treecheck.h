// Checks an array tree before anything is coded with it.
//
// A tree file comes from outside, so its links may point anywhere.  A tree that
// passes can be coded and decoded without any further check: every link below
// topNode is in range, no node is reached twice, every node has no child or
// two, and the root is not a leaf, so every code is 1 to 255 bits long.
//
// The check and the leaf symbols are constexpr, so that the tree compiled into
// the program is held to the same check as a loaded one, when it is compiled
// (codec/mytree.cpp).  Both go down the tree with an explicit stack and mark
// each node when it is first reached, so each node enters the stack at most
// once and a damaged record costs no more than a sound one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "arraytree/arraytree.h"

namespace huff {

// What the check found; node, link and right say where, as the words of
// arrayTreeCheck give them.
struct ArrayTreeFault {
  enum class Kind : std::uint8_t { None, Empty, TopOutOfRange, LinkOutOfRange, OneChild, ReachedTwice, RootIsLeaf };
  Kind kind = Kind::None;
  std::int16_t node = NO_NODE;  // the node at fault; topNode for TopOutOfRange
  std::int16_t link = NO_NODE;  // LinkOutOfRange: the link that leads out
  bool right = false;           // LinkOutOfRange: the link is Right, not Left

  constexpr bool sound() const { return kind == Kind::None; }
};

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

constexpr ArrayTreeFault arrayTreeFault(const arrayTree& tree) {
  using Kind = ArrayTreeFault::Kind;
  const std::int16_t top = tree.topNode;
  if (top == NO_NODE) return {Kind::Empty};
  if (!inRange(top)) return {Kind::TopOutOfRange, top};

  treecheck_detail::PendingNodes pending;
  pending.push(top);
  while (!pending.empty()) {
    const std::int16_t index = pending.pop();
    const arrayTreeNode& node = tree.arrayTree[index];
    if (node.Left != NO_NODE && !inRange(node.Left)) return {Kind::LinkOutOfRange, index, node.Left, false};
    if (node.Right != NO_NODE && !inRange(node.Right)) return {Kind::LinkOutOfRange, index, node.Right, true};
    const bool hasLeft = node.Left != NO_NODE;
    const bool hasRight = node.Right != NO_NODE;
    if (!hasLeft && !hasRight) {
      if (index == top) return {Kind::RootIsLeaf, index};
      continue;
    }
    if (hasLeft != hasRight) return {Kind::OneChild, index};
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (!pending.push(child)) return {Kind::ReachedTwice, child};
    }
  }
  return {};
}

// Empty when the tree is sound, otherwise a short reason ("topNode 600 is out
// of range", "node 7 is reached twice", ...).
std::string arrayTreeCheck(const arrayTree* tree);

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
