// Symbol/weight pairs and linked binary trees that never change once made.
//
// Every operation that yields a different tree makes new nodes along the change
// and shares every other subtree; nodes are freed only with the arena that
// holds them (arena.h).  Leaves and
// internal nodes hold the same record and differ by shape only.
#pragma once

#include <cstdint>

namespace huff {

struct SymbolWeight {
  unsigned char symbol;
  std::int64_t weight;  // wide enough for the byte count of any file
};

SymbolWeight pairMake(int symbol, std::int64_t weight);  // keeps the low 8 bits of symbol
unsigned char pairSymbol(SymbolWeight pair);
std::int64_t pairWeight(SymbolWeight pair);

struct BinTreeNode;
using BinTree = const BinTreeNode*;  // null is the empty tree

struct BinTreeNode {
  BinTree left;
  SymbolWeight value;
  BinTree right;
};

// New value first, the value of the node met second; non-zero means true.
using PairCompare = int (*)(SymbolWeight newValue, SymbolWeight nodeValue);
using PairVisit = void (*)(SymbolWeight value);

BinTree binTreeEmpty();
// A new node in the current arena; the empty tree when memory runs out (arena.h).
BinTree binTreeMake(BinTree left, SymbolWeight value, BinTree right);
int binTreeIsEmpty(BinTree tree);
BinTree binTreeLeft(BinTree tree);
BinTree binTreeRight(BinTree tree);
SymbolWeight binTreeValue(BinTree tree);  // tree must not be empty (it would give (INTERNAL_SYMBOL, 0))
int binTreeIsLeaf(BinTree tree);
// A new tree: one new node per node on the path (true goes left, false right)
// plus the new leaf; everything else is shared with tree, which stays as it was.
BinTree binTreeInsert(SymbolWeight value, BinTree tree, PairCompare compare);
// pre(root), the left subtree, in(root), the right subtree, post(root); recursive.
void binTreeWalk(BinTree tree, PairVisit pre, PairVisit in, PairVisit post);

}  // namespace huff
