// Codes and decoding over the array tree (see codes.h).
//
// Code generation keeps one code buffer for the whole walk and a stack of the
// nodes still to visit, on the heap: each node, when its turn comes, writes its
// step character after the code of its parent, so every node sees its own
// code, and no depth of tree costs the caller's stack anything.
#include "arraytree/codes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace huff {


char* codeTableGet(const CodeTable* table, unsigned char byte, char* destination) {
  const char* entry = (*table)[byte].data();
  const std::size_t length = strnlen(entry, CODE_LEN - 1);
  std::memcpy(destination, entry, length);
  destination[length] = '\0';
  return destination;
}

namespace {
// A node still to visit: the length of its code, whose last character is the
// step that leads to it (none for the start node).
struct PendingNode {
  std::int16_t index;
  std::uint16_t length;
  char step;
};
}  // namespace

void arrayTreeMakeCodes(const arrayTree* tree, std::int16_t index, CodeTable* table, const char* prefix) {
  if (!inRange(index)) return;
  // The prefix is copied first: it may be an entry of the table being written.
  const std::size_t length = strnlen(prefix, CODE_LEN);
  if (length >= CODE_LEN) return;
  char code[CODE_LEN];  // the code of the node being visited, NUL-terminated
  std::memcpy(code, prefix, length + 1);
  // No sound tree has more than TREE_NODES nodes to visit, and the walk stops
  // there, so the stack holds at most TREE_NODES + 1 entries.
  int budget = TREE_NODES;
  std::vector<PendingNode> pending;
  pending.reserve(TREE_NODES + 1);
  pending.push_back(PendingNode{index, static_cast<std::uint16_t>(length), '\0'});
  while (!pending.empty()) {
    const PendingNode next = pending.back();
    pending.pop_back();
    if (!inRange(next.index) || budget <= 0) continue;
    --budget;
    if (next.step != '\0') {
      code[next.length - 1] = next.step;
      code[next.length] = '\0';
    }
    const arrayTreeNode& node = tree->arrayTree[next.index];
    if (arrayTreeIsLeaf(tree, next.index) != 0) {
      std::memcpy((*table)[static_cast<unsigned char>(node.Node)].data(), code, next.length + 1u);
      continue;
    }
    if (next.length + 1u >= CODE_LEN) continue;  // a child's code would not fit
    const auto childLength = static_cast<std::uint16_t>(next.length + 1);
    pending.push_back(PendingNode{node.Right, childLength, '1'});
    pending.push_back(PendingNode{node.Left, childLength, '0'});
  }
}

// Every decoder walks in a loop.  A sound tree is never deeper than
// TREE_NODES - 1, so a walk that needs more steps is going round a cycle.
char arrayTreeDecodeFrom(const arrayTree* tree, std::int16_t index, BitReader source) {
  for (int steps = 0; inRange(index); ++steps) {
    const arrayTreeNode& node = tree->arrayTree[index];
    if (arrayTreeIsLeaf(tree, index) != 0) return node.Node;
    if (steps >= TREE_NODES) break;
    index = source.next(source.context) == '0' ? node.Left : node.Right;
  }
  return INTERNAL_SYMBOL;
}

static char nextOfSource(void* context) { return (*static_cast<BitSource*>(context))(); }

char arrayTreeDecode(const arrayTree* tree, std::int16_t index, BitSource source) {
  return arrayTreeDecodeIter(tree, index, source);
}

char arrayTreeDecodeIter(const arrayTree* tree, std::int16_t index, BitSource source) {
  return arrayTreeDecodeFrom(tree, index, BitReader{nextOfSource, &source});
}

}  // namespace huff
