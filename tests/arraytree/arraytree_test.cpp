// The array tree's record: allocation, the root, the leaf test, the two
// inserts and the walk.
#include "arraytree/arraytree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tree_fixtures.h"

using namespace huff;

using treetest::freshTree;
using treetest::lessThan;
using treetest::treeOf;

TEST(ArrayTreeInit, EmptiesTheTreeAndKeepsNodeBytes) {
  // Starting from a tree that already holds data shows what init resets and what it leaves: all
  // links go to NO_NODE, but the symbols stay, so a free node may carry an old one.
  arrayTree tree = treetest::patternedTree();
  const arrayTree before = tree;
  arrayTreeInit(&tree);
  EXPECT_EQ(arrayTreeTop(&tree), NO_NODE);
  EXPECT_EQ(tree.firstFreeNode, 0);
  EXPECT_EQ(arrayTreeHasRoom(&tree), 1);
  for (int k = 0; k < TREE_NODES; ++k) {
    EXPECT_EQ(tree.arrayTree[k].Left, NO_NODE);
    EXPECT_EQ(tree.arrayTree[k].Right, NO_NODE);
    EXPECT_EQ(tree.arrayTree[k].Node, before.arrayTree[k].Node) << "node " << k;
  }
}

TEST(ArrayTreeNoNode, IsMinusOne) { EXPECT_EQ(arrayTreeNoNode(), -1); }

TEST(ArrayTreeNewNode, FirstNodeBecomesTheRootUnlinked) {
  arrayTree tree = freshTree();
  // Nodes 7 and 9 have not been handed out yet. The call takes them anyway, so passing valid
  // children is the caller's duty.
  EXPECT_EQ(arrayTreeNewNode(&tree, 7, 'x', 9), 0);
  EXPECT_EQ(arrayTreeTop(&tree), 0);
  EXPECT_EQ(tree.firstFreeNode, 1);
  // Stored unchanged, without a check of the children.
  EXPECT_EQ(tree.arrayTree[0].Left, 7);
  EXPECT_EQ(tree.arrayTree[0].Node, 'x');
  EXPECT_EQ(tree.arrayTree[0].Right, 9);
  EXPECT_EQ(arrayTreeNewNode(&tree, NO_NODE, 'y', NO_NODE), 1);
  EXPECT_EQ(arrayTreeTop(&tree), 0) << "only node 0 sets the root";
}

TEST(ArrayTreeNewNode, HandsOutEveryNodeInOrderThenRefuses) {
  arrayTree tree = freshTree();
  for (int k = 0; k < TREE_NODES; ++k) {
    ASSERT_EQ(arrayTreeNewNode(&tree, NO_NODE, static_cast<char>(k), NO_NODE), k);
  }
  // Handing out the last node, 511, sets firstFreeNode to NO_NODE and not to 512.
  EXPECT_EQ(tree.firstFreeNode, NO_NODE);
  EXPECT_EQ(arrayTreeHasRoom(&tree), 0);
  const arrayTree full = tree;
  EXPECT_EQ(arrayTreeNewNode(&tree, 1, 'z', 2), NO_NODE);
  EXPECT_SAME_TREE(tree, full);
}

TEST(ArrayTreeNewNode, FirstFreeNode512IsFullAnd511TakesOneMore) {
  arrayTree tree = freshTree();
  // Handing out nodes ends at NO_NODE, so 512 is set by hand: one past the last node has to count
  // as full too, or the next insert would write beyond the array.
  tree.firstFreeNode = 512;
  EXPECT_EQ(arrayTreeHasRoom(&tree), 0);
  const arrayTree full = tree;
  EXPECT_EQ(arrayTreeNewNode(&tree, NO_NODE, 'a', NO_NODE), NO_NODE);
  EXPECT_SAME_TREE(tree, full);

  tree.firstFreeNode = 511;
  EXPECT_EQ(arrayTreeHasRoom(&tree), 1);
  EXPECT_EQ(arrayTreeNewNode(&tree, NO_NODE, 'a', NO_NODE), 511);
  EXPECT_EQ(tree.firstFreeNode, NO_NODE);
  // The root stays empty although this is the first node made here: its number is 511, and only
  // number 0 sets the root.
  EXPECT_EQ(arrayTreeTop(&tree), NO_NODE);
  EXPECT_EQ(arrayTreeNewNode(&tree, NO_NODE, 'b', NO_NODE), NO_NODE);
}

TEST(ArrayTreeAddNode, AdoptingTheRootMakesTheNewRoot) {
  arrayTree tree = freshTree();
  // This is node 0, so it becomes the root at once. That is what lets ab, whose Left is 0, take
  // over below.
  const std::int16_t a = arrayTreeAddNode(&tree, NO_NODE, 'a', NO_NODE);
  const std::int16_t b = arrayTreeAddNode(&tree, NO_NODE, 'b', NO_NODE);
  EXPECT_EQ(arrayTreeTop(&tree), a);
  const std::int16_t ab = arrayTreeAddNode(&tree, a, ' ', b);
  EXPECT_EQ(ab, 2);
  EXPECT_EQ(arrayTreeTop(&tree), ab) << "Left equals topNode";
  const std::int16_t c = arrayTreeAddNode(&tree, NO_NODE, 'c', NO_NODE);
  EXPECT_EQ(arrayTreeTop(&tree), ab) << "a node without children adopts nothing";
  const std::int16_t root = arrayTreeAddNode(&tree, c, ' ', ab);
  EXPECT_EQ(arrayTreeTop(&tree), root) << "Right equals topNode";
  arrayTreeAddNode(&tree, a, ' ', b);
  EXPECT_EQ(arrayTreeTop(&tree), root) << "children that are not the root adopt nothing";
}

TEST(ArrayTreeAddNode, NoNodeChildrenNeverMatchAnEmptyRoot) {
  arrayTree tree = freshTree();
  // Starting at node 5 keeps the rule for node 0 out of the way. The children and topNode are all
  // -1 here, so a plain comparison of the two would make node 5 the root.
  tree.firstFreeNode = 5;
  EXPECT_EQ(arrayTreeAddNode(&tree, NO_NODE, 'a', NO_NODE), 5);
  EXPECT_EQ(arrayTreeTop(&tree), NO_NODE);
}

TEST(ArrayTreeAddNode, FullTreeIsLeftUnchanged) {
  arrayTree tree = freshTree();
  tree.firstFreeNode = NO_NODE;
  // The child passed below is 3 as well, so a root change made before the test for room would show
  // up in the comparison.
  tree.topNode = 3;
  const arrayTree full = tree;
  EXPECT_EQ(arrayTreeAddNode(&tree, 3, 'a', NO_NODE), NO_NODE);
  EXPECT_SAME_TREE(tree, full);
}

TEST(ArrayTreeIsLeaf, TellsLeavesByTheirMissingChildren) {
  const arrayTree tree = treeOf(0, {{0, 1, ' ', NO_NODE}, {1, NO_NODE, 'a', NO_NODE}, {2, 1, ' ', 3}});
  EXPECT_EQ(arrayTreeIsLeaf(&tree, NO_NODE), 0);
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 0), 0) << "one child";
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 1), 1);
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 2), 0);
  // Both links of a free node are NO_NODE, so the leaf test does not prove that a node is in use.
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 400), 1) << "a free node passes the leaf test";
}

TEST(ArrayTreeInsert, OrdersSymbolsAndInsertsDuplicatesAgain) {
  for (auto insert : {arrayTreeInsert, arrayTreeInsertIter}) {
    arrayTree tree = freshTree();
    EXPECT_EQ(insert(&tree, NO_NODE, 'b', lessThan), 0);
    EXPECT_EQ(arrayTreeTop(&tree), 0);
    EXPECT_EQ(insert(&tree, arrayTreeTop(&tree), 'a', lessThan), 1);
    EXPECT_EQ(insert(&tree, arrayTreeTop(&tree), 'c', lessThan), 2);
    EXPECT_EQ(insert(&tree, arrayTreeTop(&tree), 'b', lessThan), 3);
    EXPECT_EQ(tree.arrayTree[0].Left, 1);
    EXPECT_EQ(tree.arrayTree[0].Right, 2);
    EXPECT_EQ(tree.arrayTree[2].Left, 3) << "the second b goes right of b, then left of c";
    EXPECT_EQ(tree.arrayTree[2].Right, NO_NODE);
    EXPECT_EQ(tree.arrayTree[3].Node, 'b');
    EXPECT_EQ(arrayTreeIsLeaf(&tree, 3), 1);
  }
}

namespace {
std::vector<std::pair<int, int>> compared;
int recordingLess(int symbol, int nodeSymbol) {
  compared.emplace_back(symbol, nodeSymbol);
  return symbol < nodeSymbol ? 1 : 0;
}
}  // namespace

TEST(ArrayTreeInsert, ComparesOncePerNodeOnThePathWithSignedSymbols) {
  for (auto insert : {arrayTreeInsert, arrayTreeInsertIter}) {
    arrayTree tree = freshTree();
    insert(&tree, NO_NODE, 'm', recordingLess);
    insert(&tree, 0, static_cast<char>(0xE9), recordingLess);
    // The list also records the inserts that build the tree, so it is emptied just before the
    // insert that is measured.
    compared.clear();
    insert(&tree, 0, static_cast<char>(0xF0), recordingLess);
    // As signed chars 0xE9 is -23 and 0xF0 is -16. -16 is below 109, the value of m, so the path
    // goes left to node 1; there -16 is not below -23, so it ends on the right after two
    // comparisons.
    const std::vector<std::pair<int, int>> expected = {{-16, 'm'}, {-16, -23}};
    EXPECT_EQ(compared, expected);
  }
}

TEST(ArrayTreeInsert, FromNoNodeCreatesAnUnlinkedNode) {
  for (auto insert : {arrayTreeInsert, arrayTreeInsertIter}) {
    arrayTree tree = freshTree();
    insert(&tree, NO_NODE, 'b', lessThan);
    // The caller gets node 1 back and would have to link it itself: a walk from the root does not
    // reach it.
    EXPECT_EQ(insert(&tree, NO_NODE, 'a', lessThan), 1);
    EXPECT_EQ(tree.arrayTree[0].Left, NO_NODE);
    EXPECT_EQ(tree.arrayTree[0].Right, NO_NODE);
    EXPECT_EQ(arrayTreeTop(&tree), 0);
  }
}

namespace {
// This is not an ordering: a symbol goes left when its lowest bit equals the node's, as with 97
// and 99. The inserts must agree on the path whatever the comparison says.
int parityGoesLeft(int symbol, int nodeSymbol) { return ((symbol ^ nodeSymbol) & 1) == 0 ? 1 : 0; }
// Sends duplicates left, where lessThan sends them right.
int lessOrEqual(int symbol, int nodeSymbol) { return symbol <= nodeSymbol ? 1 : 0; }
}  // namespace

// The two inserts give the same results and the same records for any
// sequence, beyond the point where the tree is full.
TEST(ArrayTreeInsert, RecursiveAndIterativeAgreeOnRandomSequences) {
  std::mt19937 random(20240611);
  for (arrayTreeCompare compare : {lessThan, lessOrEqual, parityGoesLeft}) {
    for (int round = 0; round < 20; ++round) {
      arrayTree recursive = treetest::patternedTree();
      arrayTreeInit(&recursive);
      arrayTree iterative = recursive;
      // Even rounds insert 600 symbols, 88 more than the tree has nodes; odd rounds insert 1 to
      // 80.
      const int symbols = round % 2 == 0 ? 600 : 1 + static_cast<int>(random() % 80);
      // A small alphabet makes many duplicates; an alphabet of 1 gives only symbol 0 and thus one
      // long chain.
      const int alphabet = 1 + static_cast<int>(random() % 256);
      for (int n = 0; n < symbols; ++n) {
        const char symbol = static_cast<char>(random() % alphabet);
        const arrayTree before = recursive;
        const std::int16_t r = arrayTreeInsert(&recursive, arrayTreeTop(&recursive), symbol, compare);
        const std::int16_t i = arrayTreeInsertIter(&iterative, arrayTreeTop(&iterative), symbol, compare);
        ASSERT_EQ(r, i) << "insert " << n;
        ASSERT_EQ(treetest::treeDifference(recursive, iterative), "") << "insert " << n;
        if (r == NO_NODE) {
          // Inserts 0 to 511 each take a node, so insert 512 is the first that may fail.
          ASSERT_GE(n, TREE_NODES);
          ASSERT_EQ(treetest::treeDifference(recursive, before), "") << "a full tree is left unchanged";
        }
      }
    }
  }
}

namespace {
std::string visits;
void note(char mark, int symbol) {
  visits += mark;
  visits += std::to_string(symbol);
}
void pre(int symbol) { note('<', symbol); }
void in(int symbol) { note('|', symbol); }
void post(int symbol) { note('>', symbol); }
}  // namespace

TEST(ArrayTreeWalk, FromNoNodeCallsNothing) {
  const arrayTree tree = treeOf(0, {{0, NO_NODE, 'a', NO_NODE}});
  visits.clear();
  arrayTreeWalk(&tree, NO_NODE, pre, in, post);
  EXPECT_EQ(visits, "");
}

TEST(ArrayTreeWalk, SingleNodeSignExtended) {
  const arrayTree tree = treeOf(0, {{0, NO_NODE, static_cast<char>(0xE9), NO_NODE}});
  visits.clear();
  arrayTreeWalk(&tree, 0, pre, in, post);
  EXPECT_EQ(visits, "<-23|-23>-23");
}

TEST(ArrayTreeWalk, PreInPostOrder) {
  //        1
  //      2   3
  //         4
  const arrayTree tree = treeOf(0, {{0, 1, 1, 2}, {1, NO_NODE, 2, NO_NODE}, {2, 3, 3, NO_NODE},
                                    {3, NO_NODE, 4, NO_NODE}});
  visits.clear();
  arrayTreeWalk(&tree, 0, pre, in, post);
  // Symbol k sits at node k - 1, so the string shows symbols and not node numbers.
  EXPECT_EQ(visits, "<1<2|2>2|1<3<4|4>4|3>3>1");
  visits.clear();
  // Node 2 holds symbol 3. Its missing right child adds nothing between the marks |3 and >3.
  arrayTreeWalk(&tree, 2, pre, in, post);
  EXPECT_EQ(visits, "<3<4|4>4|3>3") << "a subtree";
}
