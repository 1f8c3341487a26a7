// Which parts of a tree a picture draws, for dot and the page of html: a
// tree of 256 leaves, 171 levels deep, is no picture a person can read, so
// parts of it are folded into one box each that says what it holds.
//
// Three rules fold a subtree, the first that applies giving the reason:
//   - over a text, a subtree of two or more bytes that the text lacks (its
//     weight is 0: a fitted tree joins all of them first, into one subtree);
//   - with --top N, a subtree that holds none of the N heaviest leaves (by
//     count over a text, else by the shortest codes, the leaves a tree gives
//     the most weight);
//   - with --depth N, an inner node N steps below the root.
// A single leaf is drawn as itself, never folded: a box would take as much room.
#pragma once

#include <cstdint>
#include <vector>

#include "programs/huffdump/view_support.h"

namespace huff {

enum class FoldReason : std::uint8_t {
  None,    // drawn
  Absent,  // the text lacks every byte in it
  Light,   // none of the heaviest leaves is in it
  Deep,    // it is below the depth limit
};

struct FoldedTree {
  std::vector<std::int16_t> order;  // the nodes below topNode in preorder
  // By node index.
  std::vector<std::uint64_t> weight;  // the count of the text under the node (0 without a text)
  std::vector<int> leaves;
  std::vector<int> depth;
  std::vector<bool> drawn;         // the node is drawn, as itself or as a box
  std::vector<FoldReason> folded;  // why a drawn node is a box in place of its subtree
  int drawnLeaves = 0;
  int allLeaves = 0;
  int boxes = 0;
};

// top 0 folds nothing for weight; depth -1 has no limit.
FoldedTree foldTree(const ViewSubject& subject, int top, int depth);

// The bytes of the leaves below node, heaviest first (over a text; else
// shortest code first), then by byte.
std::vector<int> bytesBelow(const ViewSubject& subject, const FoldedTree& folded, std::int16_t node);

}  // namespace huff
