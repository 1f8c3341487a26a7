// Huffman tree building: a frequency table becomes a linked Huffman tree over
// all 256 byte values, which is then copied into an array tree in preorder.
//
// Ties are settled so that the same counts always give the same tree: the leaf
// list is ascending by weight and, among equal weights, descending by byte; a
// combined node goes in front of every tree of equal weight.
#pragma once

#include <array>
#include <cstdint>

#include "arraytree/arraytree.h"
#include "huffman/bintree.h"
#include "huffman/list.h"

namespace huff {

using FrequencyTable = std::array<std::int64_t, 256>;

// A new table (release with delete) of the byte counts of the named file; null
// when the file cannot be opened or read to its end (errno tells why).
FrequencyTable* frequencyCountFile(const char* name);
int weightNotLess(const void* newTree, const void* existingTree);  // a ListCompare over BinTree
// 256 leaves, ascending by weight, equal weights descending by byte (null table: empty list).
List huffmanLeafList(const FrequencyTable* table);
// Joins the first two trees (first left) and puts the node in front of every
// tree of at least its weight, until one tree is left.  A weight sum beyond
// the 64-bit range saturates.
List huffmanCombine(List trees);
// One step of huffmanCombine as it was taken: the two trees joined, the list
// after them (whose head is the tree a tie passed over), the node made and
// the list the node went back into.
struct HuffmanStep {
  BinTree first;  // the left subtree
  BinTree second;
  List rest;
  BinTree node;
  List after;
};
using HuffmanStepVisit = void (*)(const HuffmanStep& step, void* context);
// huffmanCombine, calling visit after every step, so that a view can tell the
// steps of the very build that fits a tree.
List huffmanCombineVisiting(List trees, HuffmanStepVisit visit, void* context);
BinTree huffmanRoot(List trees);  // trees must not be empty (it would give the empty tree)
BinTree huffmanBuild(const FrequencyTable* table);  // null table: the empty tree
// Index of the node made for the root, or NO_NODE for the empty tree or for a
// subtree that found no free node (no link of an unmade node is written).
std::int16_t huffmanToArrayTree(BinTree tree, arrayTree* array);

}  // namespace huff
