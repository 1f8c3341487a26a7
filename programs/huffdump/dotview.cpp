// huffdump dot: the tree as Graphviz source, edges marked 0 and 1 and leaves
// labelled with their byte and code.  With a text, every subtree whose bytes
// never occur in it is drawn as one box that says how many bytes it holds, so
// a full tree of 256 leaves shrinks to the part the text uses.
#include "programs/huffdump/dotview.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "arraytree/treewalk.h"
#include "programs/huffdump/view_support.h"

namespace huff {

namespace {

bool isLeaf(const arrayTreeNode& node) { return !inRange(node.Left) && !inRange(node.Right); }

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

struct SubtreeSums {
  std::vector<std::uint64_t> count = std::vector<std::uint64_t>(TREE_NODES);
  std::vector<int> leaves = std::vector<int>(TREE_NODES);
};

// Nodes below topNode, parents before children (each reached once in a sound tree).
std::vector<std::int16_t> preorder(const arrayTree& tree) {
  std::vector<std::int16_t> order;
  arrayTreeWalkPaths(tree, tree.topNode, [&](const ArrayTreePathNode& at) {
    order.push_back(at.index);
    return true;
  });
  return order;
}

SubtreeSums sumsOf(const arrayTree& tree, const std::vector<std::int16_t>& order, const FrequencyTable& counts) {
  SubtreeSums sums;
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const arrayTreeNode& node = tree.arrayTree[*at];
    if (isLeaf(node)) {
      sums.count[*at] = static_cast<std::uint64_t>(counts[static_cast<unsigned char>(node.Node)]);
      sums.leaves[*at] = 1;
      continue;
    }
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (!inRange(child)) continue;
      sums.count[*at] += sums.count[child];
      sums.leaves[*at] += sums.leaves[child];
    }
  }
  return sums;
}

}  // namespace

int dotView(const char* treeName, const char* textName) {
  const arrayTree tree = viewTree(treeName);
  const CodeStrings codes = viewCodes(tree);
  const bool pruning = textName != nullptr;
  const std::vector<std::int16_t> order = preorder(tree);
  const SubtreeSums sums = sumsOf(tree, order, pruning ? viewCounts(textName) : FrequencyTable{});

  std::printf("digraph huffman {\n");
  std::printf("  graph [ordering=out, nodesep=0.12, ranksep=0.25];\n");
  std::printf("  node [shape=point, width=0.07];\n");
  std::printf("  edge [arrowhead=none, fontsize=8, fontcolor=gray40];\n");
  std::vector<bool> drawn(TREE_NODES, false);
  if (!order.empty()) drawn[order.front()] = true;
  for (const std::int16_t index : order) {
    if (!drawn[index]) continue;  // inside a pruned subtree
    const arrayTreeNode& node = tree.arrayTree[index];
    if (pruning && sums.count[index] == 0) {
      std::printf("  n%d [shape=box, style=dashed, fontsize=8, width=0, height=0, label=\"%d unused\"];\n", index,
                  sums.leaves[index]);
      continue;
    }
    if (isLeaf(node)) {
      const int byte = static_cast<unsigned char>(node.Node);
      std::printf("  n%d [shape=box, fontsize=9, width=0, height=0, margin=0.03, label=\"%s\\n%s\"];\n", index,
                  escaped(printableByte(byte)).c_str(), codes[byte].c_str());
      continue;
    }
    const std::int16_t children[2] = {node.Left, node.Right};
    for (int side = 0; side < 2; ++side) {
      if (!inRange(children[side])) continue;
      drawn[children[side]] = true;
      std::printf("  n%d -> n%d [label=\"%d\"];\n", index, children[side], side);
    }
  }
  std::printf("}\n");
  return 0;
}

}  // namespace huff
