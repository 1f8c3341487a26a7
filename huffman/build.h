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

using FrequencyTable = std::array<std::int64_t, 256>;

// A new table (release with delete) of the byte counts of the named file; null
// when the file cannot be opened or read to its end (errno tells why).
FrequencyTable* frequencyCountFile(const char* name);
int weightNotLess(const void* newTree, const void* existingTree);  // a ListCompare over BinTree
List huffmanLeafList(const FrequencyTable* table);
List huffmanCombine(List trees);
BinTree huffmanRoot(List trees);  // trees must not be empty
BinTree huffmanBuild(const FrequencyTable* table);
// Index of the node made for the root, or NO_NODE for the empty tree or for a
// subtree that found no free node (no link of an unmade node is written).
std::int16_t huffmanToArrayTree(BinTree tree, arrayTree* array);
