// The array tree: a binary tree of at most 512 nodes in one fixed array,
// linked by signed 16-bit index.  It is the form in which a Huffman tree is
// coded, decoded, stored in a tree file and compiled into the program.
//
// Nodes are handed out in ascending index order and never freed; the first node
// handed out after arrayTreeInit becomes the root.  The record is a plain value:
// copying it copies the tree.  No operation trusts the links it finds: an index
// outside 0..511 is treated as an absent child and every walk is bounded by the
// node count, so a damaged record cannot send an operation outside it.
#pragma once

#include <cstdint>

namespace huff {

constexpr int TREE_NODES = 512;
constexpr std::int16_t NO_NODE = -1;
constexpr char INTERNAL_SYMBOL = 32;  // the symbol of every internal node of a Huffman tree

struct arrayTreeNode {
  std::int16_t Left;
  char Node;  // the symbol, signed wherever it is printed, compared or passed on
  std::int16_t Right;
};

typedef struct ArrayTreeRecord {
  arrayTreeNode arrayTree[TREE_NODES];
  std::int16_t topNode;        // root, or NO_NODE for an empty tree
  std::int16_t firstFreeNode;  // next node to hand out, or NO_NODE (also 512) when full
} arrayTree;

static_assert(sizeof(arrayTree) == 3076, "the record's size is part of the program's output");

// Whether index names a node of the array: every link is checked with this
// before it is followed.
constexpr bool inRange(std::int16_t index) { return index >= 0 && index < TREE_NODES; }

// Symbol being inserted, then the Node of the node passed, both sign-extended;
// non-zero sends the new symbol left.
using arrayTreeCompare = int (*)(int symbol, int nodeSymbol);
using arrayTreeVisit = void (*)(int symbol);

void arrayTreeInit(arrayTree* tree);  // all links NO_NODE; Node bytes untouched
std::int16_t arrayTreeNoNode();
int arrayTreeHasRoom(const arrayTree* tree);  // 1 when firstFreeNode is 0..511, else 0
std::int16_t arrayTreeNewNode(arrayTree* tree, std::int16_t left, char node, std::int16_t right);
// As arrayTreeNewNode; a node that adopts the current root becomes the root.
std::int16_t arrayTreeAddNode(arrayTree* tree, std::int16_t left, char node, std::int16_t right);
std::int16_t arrayTreeTop(const arrayTree* tree);
int arrayTreeIsLeaf(const arrayTree* tree, std::int16_t index);
// Ordered inserts, recursive and iterative, with the same results and records:
// the index of the new node, or NO_NODE when no node is free or the path runs
// past TREE_NODES nodes (a cycle), the record then unchanged.  A start index
// that is not a node gives a new, unlinked node.
std::int16_t arrayTreeInsert(arrayTree* tree, std::int16_t index, char symbol, arrayTreeCompare compare);
std::int16_t arrayTreeInsertIter(arrayTree* tree, std::int16_t index, char symbol, arrayTreeCompare compare);
// Pre-, in- and post-order callbacks with each node's Node; at most TREE_NODES
// nodes are visited, and a null callback is skipped.
void arrayTreeWalk(const arrayTree* tree, std::int16_t index, arrayTreeVisit pre, arrayTreeVisit in,
                   arrayTreeVisit post);

}  // namespace huff
