// The check of a loaded array tree (see treecheck.h).
//
// Both operations go down the tree with an explicit stack and mark each node
// when it is first reached, so each node enters the stack at most once and a
// damaged record costs no more than a sound one.
#include "arraytree/treecheck.h"

#include <cstdio>

namespace huff {

template <typename... Values>
static std::string reason(const char* format, Values... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

namespace {
// The nodes still to visit; each node can be pushed once only.
struct PendingNodes {
  bool reached[TREE_NODES] = {};
  std::int16_t stack[TREE_NODES];
  int count = 0;

  bool push(std::int16_t node) {
    if (reached[node]) return false;
    reached[node] = true;
    stack[count++] = node;
    return true;
  }
  std::int16_t pop() { return stack[--count]; }
  bool empty() const { return count == 0; }
};
}  // namespace

std::string arrayTreeCheck(const arrayTree* tree) {
  const std::int16_t top = tree->topNode;
  if (top == NO_NODE) return "the tree is empty";
  if (!inRange(top)) return reason("topNode %d is out of range", top);

  PendingNodes pending;
  pending.push(top);
  while (!pending.empty()) {
    const std::int16_t index = pending.pop();
    const arrayTreeNode& node = tree->arrayTree[index];
    const std::int16_t links[2] = {node.Left, node.Right};
    const char* sides[2] = {"Left", "Right"};
    for (int side = 0; side < 2; ++side) {
      if (links[side] != NO_NODE && !inRange(links[side])) {
        return reason("node %d has %s %d, which is out of range", index, sides[side], links[side]);
      }
    }
    const bool hasLeft = links[0] != NO_NODE;
    const bool hasRight = links[1] != NO_NODE;
    if (!hasLeft && !hasRight) {
      if (index == top) return "the root is a leaf";
      continue;
    }
    if (hasLeft != hasRight) return reason("node %d has one child", index);
    for (const std::int16_t child : links) {
      if (!pending.push(child)) return reason("node %d is reached twice", child);
    }
  }
  return {};
}

void arrayTreeLeafSymbols(const arrayTree* tree, std::array<bool, 256>* present) {
  present->fill(false);
  const std::int16_t top = tree->topNode;
  if (!inRange(top)) return;
  PendingNodes pending;
  pending.push(top);
  while (!pending.empty()) {
    const std::int16_t index = pending.pop();
    if (arrayTreeIsLeaf(tree, index) != 0) {
      (*present)[static_cast<unsigned char>(tree->arrayTree[index].Node)] = true;
      continue;
    }
    for (const std::int16_t child : {tree->arrayTree[index].Left, tree->arrayTree[index].Right}) {
      if (inRange(child)) pending.push(child);
    }
  }
}

}  // namespace huff
