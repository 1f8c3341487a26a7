// Pairs and persistent linked binary trees.
#include "huffman/bintree.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "huffman/huffman_test_support.h"
#include "support/test_names.h"

using namespace huff;

namespace {

using huffman_test::leaf;
using huffman_test::node;

// A symbol goes in as a whole int but comes back as its low byte, so storedSymbol is the symbol
// modulo 256: 300 gives 44 and -1 gives 255. The weight has no such field here because it must
// come back unchanged.
struct PairCase {
  int symbol;
  std::int64_t weight;
  unsigned char storedSymbol;
};

class PairMakeTest : public testing::TestWithParam<PairCase> {};

TEST_P(PairMakeTest, KeepsTheLowByteAndTheWholeWeight) {
  const PairCase& c = GetParam();
  const SymbolWeight pair = pairMake(c.symbol, c.weight);
  EXPECT_EQ(pairSymbol(pair), c.storedSymbol);
  EXPECT_EQ(pairWeight(pair), c.weight);
}

// 3000000000 does not fit in a signed 32-bit integer and INT64_MIN is the lowest 64-bit value, so
// a weight narrowed on the way would show here. 256 + 'A' must store the same byte as 'A' alone.
INSTANTIATE_TEST_SUITE_P(Cases, PairMakeTest,
                         testing::Values(PairCase{300, 7, 44}, PairCase{255, -1, 255}, PairCase{0, 0, 0},
                                         PairCase{-1, 1, 255}, PairCase{256 + 'A', 5, 'A'},
                                         PairCase{'z', 3000000000LL, 'z'},
                                         PairCase{1, INT64_MIN, 1}),
                         [](const testing::TestParamInfo<PairCase>& info) {
                           // GoogleTest needs a different name for each case of a suite, so a new
                           // case must differ from the others in its symbol or its weight.
                           return "Symbol" + testnames::number(info.param.symbol) + "_Weight" +
                                  testnames::number(info.param.weight);
                         });

// The empty tree is the null pointer itself, so the accessors must accept null: both of its
// subtrees are empty again, and it does not count as a leaf.
TEST(BinTreeTest, EmptyTreeAccessors) {
  const BinTree empty = binTreeEmpty();
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(binTreeIsEmpty(empty), 1);
  EXPECT_EQ(binTreeLeft(empty), nullptr);
  EXPECT_EQ(binTreeRight(empty), nullptr);
  EXPECT_EQ(binTreeIsLeaf(empty), 0);
}

TEST(BinTreeTest, MakeLinksItsSubtreesAndHoldsItsValue) {
  BinTree a = leaf('a', 1);
  BinTree b = leaf('b', 2);
  // The weight -3 is not the sum of the subtrees' weights 1 and 2: a node keeps the value it is
  // given, and summing is left to the code that combines trees.
  BinTree r = binTreeMake(a, pairMake('r', -3), b);
  EXPECT_EQ(binTreeIsEmpty(r), 0);
  EXPECT_EQ(binTreeLeft(r), a);  // linked, not copied
  EXPECT_EQ(binTreeRight(r), b);
  EXPECT_EQ(pairSymbol(binTreeValue(r)), 'r');
  EXPECT_EQ(pairWeight(binTreeValue(r)), -3);
  EXPECT_NE(binTreeMake(a, pairMake('r', -3), b), r);  // every call makes a node of its own
}

TEST(BinTreeTest, LeafIsTheShapeWithNoChildren) {
  BinTree a = leaf('a');
  EXPECT_EQ(binTreeIsLeaf(a), 1);
  // One subtree on either side is enough to make a node internal, so both links have to be looked
  // at.
  EXPECT_EQ(binTreeIsLeaf(node(a, nullptr)), 0);
  EXPECT_EQ(binTreeIsLeaf(node(nullptr, a)), 0);
  EXPECT_EQ(binTreeIsLeaf(node(a, a)), 0);
  // The internal symbol does not make a node internal.
  EXPECT_EQ(binTreeIsLeaf(leaf(INTERNAL_SYMBOL)), 1);
}

// Comparison of the insert example: true when the new weight is less than the node's.
int insertCalls = 0;
// The new value comes first and the node's value second; swapping them would mirror the tree.
// Equal weights give 0 and so go right. The calls are counted in a global, which a test must set
// to zero before it reads the count.
int lessWeight(SymbolWeight fresh, SymbolWeight existing) {
  ++insertCalls;
  return pairWeight(fresh) < pairWeight(existing) ? 1 : 0;
}

TEST(BinTreeTest, InsertIntoEmptyMakesALeafWithoutComparing) {
  insertCalls = 0;
  BinTree t = binTreeInsert(pairMake('q', 9), binTreeEmpty(), lessWeight);
  EXPECT_EQ(insertCalls, 0);
  ASSERT_EQ(binTreeIsLeaf(t), 1);
  EXPECT_EQ(pairSymbol(binTreeValue(t)), 'q');
  EXPECT_EQ(pairWeight(binTreeValue(t)), 9);
}

TEST(BinTreeTest, InsertIsPersistentAndSharesWhatItLeavesAlone) {
  insertCalls = 0;
  // The first insert meets no node and compares nothing. Then 3 < 5 goes left of the root, and 8 <
  // 5 is false, so 8 goes right. That makes one comparison for each of the last two inserts, two
  // in all.
  BinTree t1 = binTreeInsert(pairMake(1, 5), binTreeEmpty(), lessWeight);
  BinTree t2 = binTreeInsert(pairMake(2, 3), t1, lessWeight);
  BinTree t3 = binTreeInsert(pairMake(3, 8), t2, lessWeight);
  EXPECT_EQ(insertCalls, 2);
  BinTree left3 = binTreeLeft(t3);
  BinTree right3 = binTreeRight(t3);
  ASSERT_EQ(pairWeight(binTreeValue(t3)), 5);
  ASSERT_EQ(binTreeIsLeaf(left3), 1);
  ASSERT_EQ(binTreeIsLeaf(right3), 1);
  EXPECT_EQ(pairWeight(binTreeValue(left3)), 3);
  EXPECT_EQ(pairWeight(binTreeValue(right3)), 8);

  insertCalls = 0;
  BinTree t4 = binTreeInsert(pairMake(4, 5), t3, lessWeight);
  EXPECT_EQ(insertCalls, 2);  // once at the root, once at 8
  // 5 is not less than 5: right at the root, then left at 8.
  BinTree eight = binTreeRight(t4);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(pairWeight(binTreeValue(eight)), 8);
  ASSERT_EQ(binTreeIsLeaf(binTreeLeft(eight)), 1);
  EXPECT_EQ(pairSymbol(binTreeValue(binTreeLeft(eight))), 4);
  EXPECT_EQ(binTreeRight(eight), nullptr);
  // The path is new; the leaf 3 is the very node of the previous tree.
  EXPECT_NE(t4, t3);
  EXPECT_NE(eight, right3);
  EXPECT_EQ(binTreeLeft(t4), left3);
  // The previous tree keeps its shape.
  EXPECT_EQ(binTreeLeft(t3), left3);
  EXPECT_EQ(binTreeRight(t3), right3);
  EXPECT_EQ(binTreeIsLeaf(right3), 1);
}

TEST(BinTreeTest, InsertSendsTrueLeftAndFalseRight) {
  // A comparison that is always true builds a left chain, always false a right chain.
  BinTree left = binTreeEmpty();
  BinTree right = binTreeEmpty();
  for (int i = 0; i < 4; ++i) {
    // The values play no part in these comparisons, so only the returned 1 or 0 decides the side.
    // A mix-up of the two sides would swap the chains and fail the checks below.
    left = binTreeInsert(pairMake(i, i), left, [](SymbolWeight, SymbolWeight) { return 1; });
    right = binTreeInsert(pairMake(i, i), right, [](SymbolWeight, SymbolWeight) { return 0; });
  }
  // A new value always ends up below the existing ones, so the first insert stays at the root and
  // symbol i sits at depth i in both chains.
  for (int depth = 0; depth < 4; ++depth) {
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(pairSymbol(binTreeValue(left)), depth);
    EXPECT_EQ(pairSymbol(binTreeValue(right)), depth);
    EXPECT_EQ(binTreeRight(left), nullptr);
    EXPECT_EQ(binTreeLeft(right), nullptr);
    left = binTreeLeft(left);
    right = binTreeRight(right);
  }
  // Both chains end after exactly four nodes, so no insert was lost or made twice.
  EXPECT_EQ(left, nullptr);
  EXPECT_EQ(right, nullptr);
}

// The callbacks receive just the value of a node, so they share this log. It outlives a single
// test and has to be cleared before each walk.
std::vector<std::string> events;
void recordPre(SymbolWeight v) { events.push_back("pre(" + std::string(1, static_cast<char>(pairSymbol(v))) + ")"); }
void recordIn(SymbolWeight v) { events.push_back("in(" + std::string(1, static_cast<char>(pairSymbol(v))) + ")"); }
void recordPost(SymbolWeight v) { events.push_back("post(" + std::string(1, static_cast<char>(pairSymbol(v))) + ")"); }

struct WalkCase {
  const char* name;
  // A function instead of a finished tree, so that the nodes are made when the test runs and not
  // while the cases are being registered.
  BinTree (*tree)();
  std::vector<std::string> expected;
};

class BinTreeWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(BinTreeWalkTest, CallsTheThreeCallbacksInOrder) {
  events.clear();
  binTreeWalk(GetParam().tree(), recordPre, recordIn, recordPost);
  EXPECT_EQ(events, GetParam().expected);
}

// The second callback comes between the two subtrees, and an empty subtree leaves no event. With
// only a right child, in(R) therefore follows pre(R) at once, and post(R) waits until B is done.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BinTreeWalkTest,
    testing::Values(WalkCase{"Empty", [] { return binTreeEmpty(); }, {}},
                    WalkCase{"Leaf", [] { return leaf('A'); }, {"pre(A)", "in(A)", "post(A)"}},
                    WalkCase{"RootWithTwoLeaves",
                             [] { return node(leaf('A'), leaf('B'), 'R'); },
                             {"pre(R)", "pre(A)", "in(A)", "post(A)", "in(R)", "pre(B)", "in(B)", "post(B)",
                              "post(R)"}},
                    WalkCase{"OnlyRightChild",
                             [] { return node(nullptr, leaf('B'), 'R'); },
                             {"pre(R)", "in(R)", "pre(B)", "in(B)", "post(B)", "post(R)"}},
                    WalkCase{"LeftDeeper",
                             [] { return node(node(leaf('C'), nullptr, 'A'), leaf('B'), 'R'); },
                             {"pre(R)", "pre(A)", "pre(C)", "in(C)", "post(C)", "in(A)", "post(A)", "in(R)",
                              "pre(B)", "in(B)", "post(B)", "post(R)"}}),
    testnames::ByName());

}  // namespace
