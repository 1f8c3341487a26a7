// Symbol/weight pairs and persistent linked binary trees.
#include "huffman/bintree.h"

#include <new>

#include "arraytree/arraytree.h"
#include "huffman/arena.h"

namespace huff {

SymbolWeight pairMake(int symbol, std::int64_t weight) {
  // Conversion to unsigned char keeps the low 8 bits (300 -> 44, -1 -> 255).
  return SymbolWeight{static_cast<unsigned char>(symbol), weight};
}

unsigned char pairSymbol(SymbolWeight pair) { return pair.symbol; }

std::int64_t pairWeight(SymbolWeight pair) { return pair.weight; }

BinTree binTreeEmpty() { return nullptr; }

// Kept out of line, so that the one place where nodes are made shows in every
// allocation's stack: a leak checker can be told by name that these blocks,
// never freed by design, are meant to stay.
[[gnu::noinline]] BinTree binTreeMake(BinTree left, SymbolWeight value, BinTree right) {
  void* block = huff::NodeArena::allocate(sizeof(BinTreeNode));
  if (block == nullptr) return binTreeEmpty();
  return new (block) BinTreeNode{left, value, right};
}

int binTreeIsEmpty(BinTree tree) { return tree == nullptr ? 1 : 0; }

BinTree binTreeLeft(BinTree tree) { return tree == nullptr ? nullptr : tree->left; }

BinTree binTreeRight(BinTree tree) { return tree == nullptr ? nullptr : tree->right; }

SymbolWeight binTreeValue(BinTree tree) {
  // Callers must not ask the empty tree; should one do so, it gets a neutral pair.
  if (tree == nullptr) return pairMake(INTERNAL_SYMBOL, 0);
  return tree->value;
}

int binTreeIsLeaf(BinTree tree) {
  return tree != nullptr && tree->left == nullptr && tree->right == nullptr ? 1 : 0;
}

BinTree binTreeInsert(SymbolWeight value, BinTree tree, PairCompare compare) {
  if (tree == nullptr) return binTreeMake(nullptr, value, nullptr);
  if (compare != nullptr && compare(value, tree->value) != 0)
    return binTreeMake(binTreeInsert(value, tree->left, compare), tree->value, tree->right);
  return binTreeMake(tree->left, tree->value, binTreeInsert(value, tree->right, compare));
}

void binTreeWalk(BinTree tree, PairVisit pre, PairVisit in, PairVisit post) {
  if (tree == nullptr) return;
  if (pre != nullptr) pre(tree->value);
  binTreeWalk(tree->left, pre, in, post);
  if (in != nullptr) in(tree->value);
  binTreeWalk(tree->right, pre, in, post);
  if (post != nullptr) post(tree->value);
}

}  // namespace huff
