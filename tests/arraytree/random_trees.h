// Random sound array trees for the tests of the table-driven coder.
//
// Every internal node has two children, and the nodes are spread over shuffled
// indices, so nothing may rely on the preorder numbering that the Huffman copy
// happens to give.  A chain tree puts one leaf beside every internal node and
// reaches the greatest depth a tree of its leaves can have (255 for 256).
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "arraytree/arraytree.h"

namespace fasttest {

enum class Shape { Random, Chain };

inline std::int16_t placeSubtree(huff::arrayTree* tree, std::vector<std::int16_t>* freeNodes,
                                 std::span<const std::uint8_t> symbols, Shape shape, std::mt19937* rng) {
  const std::int16_t index = freeNodes->back();
  freeNodes->pop_back();
  if (symbols.size() == 1) {
    tree->arrayTree[index] = huff::arrayTreeNode{huff::NO_NODE, static_cast<char>(symbols[0]), huff::NO_NODE};
    return index;
  }
  std::size_t left = 1;
  if (shape == Shape::Random) {
    left = std::uniform_int_distribution<std::size_t>(1, symbols.size() - 1)(*rng);
  } else if ((*rng)() % 2 == 0) {
    left = symbols.size() - 1;
  }
  const std::int16_t l = placeSubtree(tree, freeNodes, symbols.first(left), shape, rng);
  const std::int16_t r = placeSubtree(tree, freeNodes, symbols.subspan(left), shape, rng);
  tree->arrayTree[index] = huff::arrayTreeNode{l, huff::INTERNAL_SYMBOL, r};
  return index;
}

// A tree whose leaves hold symbols (2 to 256 of them, repeats allowed) in left-first order.
inline huff::arrayTree randomTree(std::span<const std::uint8_t> symbols, Shape shape, std::mt19937* rng) {
  huff::arrayTree tree;
  for (huff::arrayTreeNode& node : tree.arrayTree) {
    node = huff::arrayTreeNode{huff::NO_NODE, static_cast<char>(0xCC), huff::NO_NODE};
  }
  std::vector<std::int16_t> freeNodes(huff::TREE_NODES);
  std::iota(freeNodes.begin(), freeNodes.end(), std::int16_t{0});
  std::shuffle(freeNodes.begin(), freeNodes.end(), *rng);
  tree.topNode = placeSubtree(&tree, &freeNodes, symbols, shape, rng);
  tree.firstFreeNode = huff::NO_NODE;
  return tree;
}

// A tree in preorder with one leaf per entry of lengths, in left-first order:
// lengths[k] is the depth of the k-th leaf, whose byte is k.  The lengths must
// make a full tree (a Kraft sum of exactly 1, in the order of a preorder walk).
inline huff::arrayTree treeOfLengths(const std::vector<int>& lengths) {
  huff::arrayTree tree{};
  huff::arrayTreeInit(&tree);
  std::int16_t next = 0;
  std::size_t leaf = 0;
  const auto place = [&](auto&& self, int depth) -> std::int16_t {
    const std::int16_t at = next++;
    if (lengths[leaf] == depth) {
      tree.arrayTree[at] = huff::arrayTreeNode{huff::NO_NODE, static_cast<char>(leaf++), huff::NO_NODE};
      return at;
    }
    const std::int16_t left = self(self, depth + 1);
    const std::int16_t right = self(self, depth + 1);
    tree.arrayTree[at] = huff::arrayTreeNode{left, huff::INTERNAL_SYMBOL, right};
    return at;
  };
  tree.topNode = place(place, 0);
  tree.firstFreeNode = next;
  return tree;
}

// count distinct byte values in random order.
inline std::vector<std::uint8_t> distinctSymbols(std::size_t count, std::mt19937* rng) {
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  std::shuffle(all.begin(), all.end(), *rng);
  all.resize(count);
  return all;
}

// count symbols with repeats: some byte values stand at two leaves, others at none.
inline std::vector<std::uint8_t> repeatingSymbols(std::size_t count, std::mt19937* rng) {
  std::vector<std::uint8_t> symbols = distinctSymbols(count, rng);
  for (std::size_t i = 1; i < count; i += 3) symbols[i] = symbols[(*rng)() % i];
  return symbols;
}

// A text over the given byte values, skewed so that some values are frequent
// and the rest, wherever their leaves are, still come up.
inline std::vector<std::uint8_t> skewedText(std::span<const std::uint8_t> values, std::size_t size,
                                            std::mt19937* rng) {
  std::geometric_distribution<std::size_t> rank(0.15);
  std::vector<std::uint8_t> text(size);
  for (std::uint8_t& byte : text) byte = values[rank(*rng) % values.size()];
  return text;
}

}  // namespace fasttest
