// Codes and decoding over the array tree (see codes.h).
//
// Code generation keeps one code buffer for the whole walk: each level writes
// its step character after the code of its parent and cuts it off again on the
// way back, so every level sees its own code, as with a buffer per level, but
// the stack holds a few words per level instead of two CODE_LEN buffers.
#include "arraytree/codes.h"

#include <cstring>

static bool inRange(std::int16_t index) { return index >= 0 && index < TREE_NODES; }

char* codeTableGet(const CodeTable* table, unsigned char byte, char* destination) {
  const char* entry = (*table)[byte].data();
  const std::size_t length = strnlen(entry, CODE_LEN - 1);
  std::memcpy(destination, entry, length);
  destination[length] = '\0';
  return destination;
}

namespace {
struct CodeWalk {
  const arrayTree* tree;
  CodeTable* table;
  int budget;           // nodes still to be visited: no sound tree has more than TREE_NODES
  char code[CODE_LEN];  // the code of the node being visited, NUL-terminated
};
}  // namespace

static void codesBelow(CodeWalk* walk, std::int16_t index, std::size_t length) {
  if (!inRange(index) || walk->budget <= 0) return;
  --walk->budget;
  const arrayTreeNode& node = walk->tree->arrayTree[index];
  if (arrayTreeIsLeaf(walk->tree, index) != 0) {
    std::memcpy((*walk->table)[static_cast<unsigned char>(node.Node)].data(), walk->code, length + 1);
    return;
  }
  if (length + 1 >= CODE_LEN) return;  // a child's code would not fit
  walk->code[length + 1] = '\0';
  walk->code[length] = '0';
  codesBelow(walk, node.Left, length + 1);
  walk->code[length] = '1';
  codesBelow(walk, node.Right, length + 1);
  walk->code[length] = '\0';
}

void arrayTreeMakeCodes(const arrayTree* tree, std::int16_t index, CodeTable* table, const char* prefix) {
  if (!inRange(index)) return;
  // The prefix is copied first: it may be an entry of the table being written.
  const std::size_t length = strnlen(prefix, CODE_LEN);
  if (length >= CODE_LEN) return;
  CodeWalk walk;
  walk.tree = tree;
  walk.table = table;
  walk.budget = TREE_NODES;
  std::memcpy(walk.code, prefix, length + 1);
  codesBelow(&walk, index, length);
}

// steps: calls of the source so far.  A sound tree is never deeper than
// TREE_NODES - 1, so a walk that needs more steps is going round a cycle.
static char decodeBelow(const arrayTree* tree, std::int16_t index, BitSource source, int steps) {
  if (!inRange(index)) return INTERNAL_SYMBOL;
  const arrayTreeNode& node = tree->arrayTree[index];
  if (arrayTreeIsLeaf(tree, index) != 0) return node.Node;
  if (steps >= TREE_NODES) return INTERNAL_SYMBOL;
  const std::int16_t next = source() == '0' ? node.Left : node.Right;
  return decodeBelow(tree, next, source, steps + 1);
}

char arrayTreeDecode(const arrayTree* tree, std::int16_t index, BitSource source) {
  return decodeBelow(tree, index, source, 0);
}

char arrayTreeDecodeIter(const arrayTree* tree, std::int16_t index, BitSource source) {
  for (int steps = 0; inRange(index); ++steps) {
    const arrayTreeNode& node = tree->arrayTree[index];
    if (arrayTreeIsLeaf(tree, index) != 0) return node.Node;
    if (steps >= TREE_NODES) break;
    index = source() == '0' ? node.Left : node.Right;
  }
  return INTERNAL_SYMBOL;
}
