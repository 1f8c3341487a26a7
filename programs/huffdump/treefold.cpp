// See treefold.h.  Sums go up the tree from the leaves in reverse preorder, so
// every node's children are summed before the node; the drawing goes down in
// preorder, so a node is drawn only under a parent drawn open.
#include "programs/huffdump/treefold.h"

#include <algorithm>

#include "arraytree/treewalk.h"

namespace huff {

namespace {

// A node with just one child in range counts as an inner node, so its single child is still summed
// and drawn.
bool isLeaf(const arrayTreeNode& node) { return !inRange(node.Left) && !inRange(node.Right); }

// The cast keeps the byte within 0 to 255, so that it can index the count table.
int byteOf(const arrayTreeNode& node) { return static_cast<unsigned char>(node.Node); }

// Heavier first: the larger count over a text, then the shorter code, then the lower byte.
struct Heavier {
  const ViewSubject& subject;
  const FoldedTree& folded;
  // Without a text every weight is 0, so the depth decides. Over a text, counts 9 and 4 put the 9
  // first whatever their depths, while two leaves of count 4 at depths 3 and 5 put the one at
  // depth 3 first.
  bool operator()(std::int16_t a, std::int16_t b) const {
    const arrayTreeNode& left = subject.tree.arrayTree[a];
    const arrayTreeNode& right = subject.tree.arrayTree[b];
    if (folded.weight[a] != folded.weight[b]) return folded.weight[a] > folded.weight[b];
    if (folded.depth[a] != folded.depth[b]) return folded.depth[a] < folded.depth[b];
    return byteOf(left) < byteOf(right);
  }
};

std::vector<std::int16_t> leavesBelow(const ViewSubject& subject, std::int16_t top) {
  std::vector<std::int16_t> leaves;
  arrayTreeForEachLeaf(subject.tree, top, [&](const ArrayTreePathNode& at) { leaves.push_back(at.index); });
  return leaves;
}

// The nodes on the paths from the root to the top heaviest leaves.
std::vector<bool> onPathsToHeaviest(const ViewSubject& subject, const FoldedTree& folded, int top) {
  std::vector<std::int16_t> leaves;
  for (const std::int16_t index : leavesBelow(subject, subject.tree.topNode)) {
    // Over a text, leaves of count 0 do not compete, so a top larger than the number of bytes
    // present keeps no path to an absent byte.
    if (!subject.counted || folded.weight[index] > 0) leaves.push_back(index);
  }
  std::stable_sort(leaves.begin(), leaves.end(), Heavier{subject, folded});
  // Only ever shortens the list: growing it would add entries of index 0 that are not chosen
  // leaves.
  if (leaves.size() > static_cast<std::size_t>(top)) leaves.resize(static_cast<std::size_t>(top));
  std::vector<std::int16_t> parent(TREE_NODES, NO_NODE);
  for (const std::int16_t index : folded.order) {
    const arrayTreeNode& node = subject.tree.arrayTree[index];
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (inRange(child)) parent[child] = index;
    }
  }
  std::vector<bool> kept(TREE_NODES, false);
  // Each climb stops at the first node already kept, because an earlier climb has marked
  // everything above it.
  for (std::int16_t at : leaves) {
    // A sound tree has no cycle; the steps are bounded all the same.
    for (int steps = 0; inRange(at) && !kept[at] && steps < TREE_NODES; ++steps, at = parent[at]) kept[at] = true;
  }
  return kept;
}

}  // namespace

FoldedTree foldTree(const ViewSubject& subject, int top, int depth) {
  const arrayTree& tree = subject.tree;
  FoldedTree folded;
  folded.weight.assign(TREE_NODES, 0);
  folded.leaves.assign(TREE_NODES, 0);
  folded.depth.assign(TREE_NODES, 0);
  folded.drawn.assign(TREE_NODES, false);
  folded.folded.assign(TREE_NODES, FoldReason::None);
  arrayTreeWalkPaths(tree, tree.topNode, [&](const ArrayTreePathNode& at) {
    folded.order.push_back(at.index);
    folded.depth[at.index] = static_cast<int>(at.depth);
    return true;
  });
  for (auto at = folded.order.rbegin(); at != folded.order.rend(); ++at) {
    const arrayTreeNode& node = tree.arrayTree[*at];
    if (isLeaf(node)) {
      folded.weight[*at] = static_cast<std::uint64_t>(subject.counts[byteOf(node)]);
      folded.leaves[*at] = 1;
      ++folded.allLeaves;
      continue;
    }
    // Children of weights 3 and 5 with one leaf each give their parent weight 8 and 2 leaves.
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (!inRange(child)) continue;
      folded.weight[*at] += folded.weight[child];
      folded.leaves[*at] += folded.leaves[child];
    }
  }
  // Has to follow the sums, since the ranking reads weight and depth and the parent links come
  // from order. With top 0 every node is kept, so Light cannot arise.
  const std::vector<bool> kept =
      top > 0 ? onPathsToHeaviest(subject, folded, top) : std::vector<bool>(TREE_NODES, true);

  if (!folded.order.empty()) folded.drawn[folded.order.front()] = true;
  for (const std::int16_t index : folded.order) {
    // A node below a box was never marked by its parent, so whole folded subtrees are passed over
    // here.
    if (!folded.drawn[index]) continue;
    const arrayTreeNode& node = tree.arrayTree[index];
    if (isLeaf(node)) {
      ++folded.drawnLeaves;
      continue;
    }
    // Absent is tested before Light because a subtree of weight 0 is on no kept path either and
    // would otherwise be called Light. The root has depth 0, so a depth of 2 opens the root and
    // its inner children and boxes the inner nodes under those.
    FoldReason reason = FoldReason::None;
    if (subject.counted && folded.weight[index] == 0) {
      reason = FoldReason::Absent;
    } else if (!kept[index]) {
      reason = FoldReason::Light;
    } else if (depth >= 0 && folded.depth[index] >= depth) {
      reason = FoldReason::Deep;
    }
    folded.folded[index] = reason;
    if (reason != FoldReason::None) {
      // The box itself stays marked as drawn, so a reader of drawn must also look at folded to
      // tell it from an open node.
      ++folded.boxes;
      continue;
    }
    for (const std::int16_t child : {node.Left, node.Right}) {
      if (inRange(child)) folded.drawn[child] = true;
    }
  }
  return folded;
}

// The ranking reads weight and depth from folded, so it must come from foldTree on the same
// subject. Leaves of count 0 are listed too, after the others.
std::vector<int> bytesBelow(const ViewSubject& subject, const FoldedTree& folded, std::int16_t node) {
  std::vector<std::int16_t> leaves = leavesBelow(subject, node);
  std::stable_sort(leaves.begin(), leaves.end(), Heavier{subject, folded});
  std::vector<int> bytes;
  bytes.reserve(leaves.size());
  for (const std::int16_t index : leaves) bytes.push_back(byteOf(subject.tree.arrayTree[index]));
  return bytes;
}

}  // namespace huff
