// Huffman tree building: byte counts of a file, the leaf list, the
// combining steps and the preorder copy into an array tree.
#include "huffman/build.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace huff {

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

// A subtree still to be copied, and the link of its parent that will hold it.
struct PendingCopy {
  BinTree tree;
  std::int16_t* link;  // null for the root
  int depth;
};

// The copy in preorder with a stack of its own, so that the depth of the tree
// costs no stack of the caller's.  Every level below the first needs its
// parent to have been given a node, so with at most TREE_NODES nodes to give
// the depth stays below TREE_NODES + 1; the bound is checked as well, for an
// array tree that hands out more than it holds.
std::int16_t copyToArrayTree(BinTree root, arrayTree* array) {
  const std::int16_t none = arrayTreeNoNode();
  std::vector<PendingCopy> pending;
  pending.push_back(PendingCopy{root, nullptr, 0});
  std::int16_t rootIndex = none;
  while (!pending.empty()) {
    const PendingCopy next = pending.back();
    pending.pop_back();
    std::int16_t index = none;
    if (!binTreeIsEmpty(next.tree) && next.depth <= TREE_NODES) {
      const char symbol = static_cast<char>(pairSymbol(binTreeValue(next.tree)));
      index = arrayTreeNewNode(array, none, symbol, none);
    }
    if (next.link == nullptr) {
      rootIndex = index;
    } else {
      *next.link = index;
    }
    // A node that was not made has no links to write, and its subtrees are not copied.
    if (binTreeIsEmpty(next.tree) || binTreeIsLeaf(next.tree) || index < 0 || index >= TREE_NODES) continue;
    arrayTreeNode& node = array->arrayTree[index];
    pending.push_back(PendingCopy{binTreeRight(next.tree), &node.Right, next.depth + 1});
    pending.push_back(PendingCopy{binTreeLeft(next.tree), &node.Left, next.depth + 1});
  }
  return rootIndex;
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

  // On the heap: a small stack limit must not decide whether a file can be counted.
  const std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[COUNT_BUFFER]);
  if (!buffer) {
    errno = ENOMEM;
    return countFailed(table, file);
  }
  for (;;) {
    const std::size_t got = std::fread(buffer.get(), 1, COUNT_BUFFER, file);
    for (std::size_t i = 0; i < got; ++i) ++(*table)[buffer[i]];
    if (got < COUNT_BUFFER) {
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

List huffmanCombineVisiting(List trees, HuffmanStepVisit visit, void* context) {
  while (!listIsEmpty(trees) && !listIsEmpty(listTail(trees))) {
    const auto first = static_cast<BinTree>(listHead(trees));
    const auto second = static_cast<BinTree>(listHead(listTail(trees)));
    const List rest = listTail(listTail(trees));
    const std::int64_t weight = weightSum(pairWeight(binTreeValue(first)), pairWeight(binTreeValue(second)));
    BinTree node = binTreeMake(first, pairMake(INTERNAL_SYMBOL, weight), second);
    trees = listInsertOrdered(node, rest, weightNotLess);
    if (visit != nullptr) visit(HuffmanStep{first, second, rest, node, trees}, context);
  }
  return trees;
}

List huffmanCombine(List trees) { return huffmanCombineVisiting(trees, nullptr, nullptr); }

BinTree huffmanRoot(List trees) { return static_cast<BinTree>(listHead(huffmanCombine(trees))); }

BinTree huffmanBuild(const FrequencyTable* table) {
  if (table == nullptr) return binTreeEmpty();
  return huffmanRoot(huffmanLeafList(table));
}

std::int16_t huffmanToArrayTree(BinTree tree, arrayTree* array) {
  if (array == nullptr) return arrayTreeNoNode();
  return copyToArrayTree(tree, array);
}

}  // namespace huff
