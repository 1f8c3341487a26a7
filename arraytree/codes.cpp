// Codes and decoding over the array tree (see codes.h).
//
// Code generation keeps one code buffer for the whole walk (arraytree/treewalk.h):
// each node, when its turn comes, writes its step character after the code of
// its parent, so every node sees its own code.
#include "arraytree/codes.h"

#include <cstdint>
#include <cstring>

#include "arraytree/treewalk.h"

namespace huff {


char* codeTableGet(const CodeTable* table, unsigned char byte, char* destination) {
  const char* entry = (*table)[byte].data();
  const std::size_t length = strnlen(entry, CODE_LEN - 1);
  std::memcpy(destination, entry, length);
  destination[length] = '\0';
  return destination;
}

void arrayTreeMakeCodes(const arrayTree* tree, std::int16_t index, CodeTable* table, const char* prefix) {
  if (!inRange(index)) return;
  // The prefix is copied first: it may be an entry of the table being written.
  const std::size_t length = strnlen(prefix, CODE_LEN);
  if (length >= CODE_LEN) return;
  char code[CODE_LEN];  // the code of the node being visited, NUL-terminated
  std::memcpy(code, prefix, length + 1);
  arrayTreeWalkPaths(*tree, index, [&](const ArrayTreePathNode& at) {
    const std::size_t end = length + at.depth;
    if (at.depth > 0) {
      code[end - 1] = at.stepGoesRight(at.depth - 1) ? '1' : '0';
      code[end] = '\0';
    }
    if (at.isLeaf) std::memcpy((*table)[static_cast<unsigned char>(at.node.Node)].data(), code, end + 1);
    return end + 1 < CODE_LEN;  // a child's code must fit
  });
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
