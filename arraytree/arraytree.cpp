// The array tree's record and basic operations (see arraytree.h).
//
// A link or index outside 0..511 is read as NO_NODE, so a node whose two links
// are both out of range counts as a leaf.  The walks and inserts take at most
// TREE_NODES steps: a sound tree never needs more, and a record with a cycle
// stops there instead of running on.
#include "arraytree/arraytree.h"

namespace huff {

namespace {

std::int16_t linkOf(std::int16_t link) { return inRange(link) ? link : NO_NODE; }

// The Node byte as the callbacks see it: signed, whatever the platform's char.
int symbolValue(char symbol) { return static_cast<signed char>(symbol); }

}  // namespace

void arrayTreeInit(arrayTree* tree) {
  for (arrayTreeNode& node : tree->arrayTree) {
    node.Left = NO_NODE;
    node.Right = NO_NODE;
  }
  tree->topNode = NO_NODE;
  tree->firstFreeNode = 0;
}

std::int16_t arrayTreeNoNode() { return NO_NODE; }

// 512 and NO_NODE mean full; any other value outside 0..511 (from a tree file)
// cannot be handed out either.
int arrayTreeHasRoom(const arrayTree* tree) { return inRange(tree->firstFreeNode) ? 1 : 0; }

std::int16_t arrayTreeNewNode(arrayTree* tree, std::int16_t left, char node, std::int16_t right) {
  const std::int16_t index = tree->firstFreeNode;
  if (arrayTreeHasRoom(tree) == 0) return NO_NODE;
  tree->firstFreeNode = static_cast<std::int16_t>(index + 1);
  if (tree->firstFreeNode == TREE_NODES) tree->firstFreeNode = NO_NODE;
  if (tree->firstFreeNode == 1) tree->topNode = 0;
  arrayTreeNode& fresh = tree->arrayTree[index];
  fresh.Node = node;
  fresh.Left = left;
  fresh.Right = right;
  return index;
}

std::int16_t arrayTreeAddNode(arrayTree* tree, std::int16_t left, char node, std::int16_t right) {
  const std::int16_t index = arrayTreeNewNode(tree, left, node, right);
  if (index == NO_NODE) return NO_NODE;
  const bool adoptsRoot = (left != NO_NODE && left == tree->topNode) ||
                          (right != NO_NODE && right == tree->topNode);
  if (adoptsRoot) tree->topNode = index;
  return index;
}

std::int16_t arrayTreeTop(const arrayTree* tree) { return tree->topNode; }

int arrayTreeIsLeaf(const arrayTree* tree, std::int16_t index) {
  if (!inRange(index)) return 0;
  const arrayTreeNode& node = tree->arrayTree[index];
  return linkOf(node.Left) == NO_NODE && linkOf(node.Right) == NO_NODE ? 1 : 0;
}

namespace {

// depth: nodes passed so far.  Passing more than a tree can hold means a cycle.
std::int16_t insertBelow(arrayTree* tree, std::int16_t index, char symbol, arrayTreeCompare compare,
                                int depth) {
  if (!inRange(index)) return arrayTreeNewNode(tree, NO_NODE, symbol, NO_NODE);
  if (depth >= TREE_NODES) return NO_NODE;
  arrayTreeNode& node = tree->arrayTree[index];
  std::int16_t& child = compare(symbolValue(symbol), symbolValue(node.Node)) != 0 ? node.Left : node.Right;
  const std::int16_t next = linkOf(child);
  const std::int16_t created = insertBelow(tree, next, symbol, compare, depth + 1);
  if (next == NO_NODE && created != NO_NODE) child = created;
  return created;
}

}  // namespace

std::int16_t arrayTreeInsert(arrayTree* tree, std::int16_t index, char symbol, arrayTreeCompare compare) {
  return insertBelow(tree, index, symbol, compare, 0);
}

std::int16_t arrayTreeInsertIter(arrayTree* tree, std::int16_t index, char symbol, arrayTreeCompare compare) {
  if (!inRange(index)) return arrayTreeNewNode(tree, NO_NODE, symbol, NO_NODE);
  for (int depth = 0; depth < TREE_NODES; ++depth) {
    arrayTreeNode& node = tree->arrayTree[index];
    std::int16_t& child = compare(symbolValue(symbol), symbolValue(node.Node)) != 0 ? node.Left : node.Right;
    const std::int16_t next = linkOf(child);
    if (next == NO_NODE) {
      const std::int16_t created = arrayTreeNewNode(tree, NO_NODE, symbol, NO_NODE);
      if (created != NO_NODE) child = created;
      return created;
    }
    index = next;
  }
  return NO_NODE;
}

namespace {
struct Walk {
  const arrayTree* tree;
  arrayTreeVisit pre;
  arrayTreeVisit in;
  arrayTreeVisit post;
  int budget;  // nodes still to be visited: no sound tree has more than TREE_NODES
};

void visit(arrayTreeVisit callback, char symbol) {
  if (callback != nullptr) callback(symbolValue(symbol));
}

void walkBelow(Walk* walk, std::int16_t index) {
  if (!inRange(index) || walk->budget <= 0) return;
  --walk->budget;
  const arrayTreeNode& node = walk->tree->arrayTree[index];
  visit(walk->pre, node.Node);
  walkBelow(walk, node.Left);
  visit(walk->in, node.Node);
  walkBelow(walk, node.Right);
  visit(walk->post, node.Node);
}

}  // namespace

void arrayTreeWalk(const arrayTree* tree, std::int16_t index, arrayTreeVisit pre, arrayTreeVisit in,
                   arrayTreeVisit post) {
  Walk walk{tree, pre, in, post, TREE_NODES};
  walkBelow(&walk, index);
}

}  // namespace huff
