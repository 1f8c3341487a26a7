// Huffman tree building: byte counts of a file, the leaf list, the
// combining steps and the preorder copy into an array tree.
#include "huffman/build.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

namespace {

constexpr std::size_t COUNT_BUFFER = 64 * 1024;

// The weight of a combined node.  Counts of real files are far from the 64-bit
// range; a table filled by other means that would overflow saturates instead.
std::int64_t weightSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Releases the table and closes the file (when open) with errno kept as it was.
FrequencyTable* countFailed(FrequencyTable* table, std::FILE* file) {
  const int error = errno;
  if (file != nullptr) std::fclose(file);
  delete table;
  errno = error;
  return nullptr;
}

// One recursion level per level of the copied tree.  Every level below the
// first needs its parent to have been given a node, so with at most
// TREE_NODES nodes to give the depth stays below TREE_NODES + 1; the bound is
// checked as well, for an array tree that hands out more than it holds.
std::int16_t copyToArrayTree(BinTree tree, arrayTree* array, int depth) {
  const std::int16_t none = arrayTreeNoNode();
  if (binTreeIsEmpty(tree) || depth > TREE_NODES) return none;
  const char symbol = static_cast<char>(pairSymbol(binTreeValue(tree)));
  const std::int16_t index = arrayTreeNewNode(array, none, symbol, none);
  if (binTreeIsLeaf(tree)) return index;
  // A node that was not made has no links to write, and its subtrees are not copied.
  if (index < 0 || index >= TREE_NODES) return index;
  const std::int16_t left = copyToArrayTree(binTreeLeft(tree), array, depth + 1);
  array->arrayTree[index].Left = left;
  const std::int16_t right = copyToArrayTree(binTreeRight(tree), array, depth + 1);
  array->arrayTree[index].Right = right;
  return index;
}

}  // namespace

FrequencyTable* frequencyCountFile(const char* name) {
  FrequencyTable* table = new (std::nothrow) FrequencyTable{};
  if (table == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  if (name == nullptr) {
    errno = EINVAL;
    return countFailed(table, nullptr);
  }
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return countFailed(table, nullptr);

  static_assert(COUNT_BUFFER <= 1024 * 1024, "the buffer lives on the stack");
  unsigned char buffer[COUNT_BUFFER];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    for (std::size_t i = 0; i < got; ++i) ++(*table)[buffer[i]];
    if (got < sizeof buffer) {
      if (std::ferror(file)) return countFailed(table, file);
      break;
    }
  }
  std::fclose(file);  // opened for reading: nothing is lost if closing fails
  return table;
}

int weightNotLess(const void* newTree, const void* existingTree) {
  const auto* fresh = static_cast<BinTree>(newTree);
  const auto* existing = static_cast<BinTree>(existingTree);
  return pairWeight(binTreeValue(existing)) >= pairWeight(binTreeValue(fresh)) ? 1 : 0;
}

List huffmanLeafList(const FrequencyTable* table) {
  List leaves = listNil();
  if (table == nullptr) return leaves;
  for (int byte = 0; byte < 256; ++byte) {
    BinTree leaf = binTreeMake(binTreeEmpty(), pairMake(byte, (*table)[byte]), binTreeEmpty());
    leaves = listInsertOrdered(leaf, leaves, weightNotLess);
  }
  return leaves;
}

List huffmanCombine(List trees) {
  while (!listIsEmpty(trees) && !listIsEmpty(listTail(trees))) {
    const auto first = static_cast<BinTree>(listHead(trees));
    const auto second = static_cast<BinTree>(listHead(listTail(trees)));
    const List rest = listTail(listTail(trees));
    const std::int64_t weight = weightSum(pairWeight(binTreeValue(first)), pairWeight(binTreeValue(second)));
    BinTree node = binTreeMake(first, pairMake(INTERNAL_SYMBOL, weight), second);
    trees = listInsertOrdered(node, rest, weightNotLess);
  }
  return trees;
}

BinTree huffmanRoot(List trees) { return static_cast<BinTree>(listHead(huffmanCombine(trees))); }

BinTree huffmanBuild(const FrequencyTable* table) {
  if (table == nullptr) return binTreeEmpty();
  return huffmanRoot(huffmanLeafList(table));
}

std::int16_t huffmanToArrayTree(BinTree tree, arrayTree* array) {
  if (array == nullptr) return arrayTreeNoNode();
  return copyToArrayTree(tree, array, 0);
}
