// Damaged records: cycles, links out of range, nodes with one child and
// allocation indices that no sound record holds.  Every operation must stay
// inside the record and finish; the sanitizer build catches any stray access.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "arraytree/arraytree.h"
#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "programs/huff/treereport.h"
#include "arraytree/treefile.h"
#include "tree_fixtures.h"

using namespace huff;

using treetest::ScriptedBits;
using treetest::treeOf;

namespace {

// Shared by both comparisons below and not cleared by them, so a test sets it to 0 before it
// counts.
int compares = 0;
int alwaysLeft(int, int) {
  ++compares;
  return 1;
}
int alwaysRight(int, int) {
  ++compares;
  return 0;
}

// The walk can call this up to three times for one node, once per callback, so a limit on it is 3
// * TREE_NODES.
int visitCount = 0;
void countVisit(int) { ++visitCount; }

// The comma drops the scripted bit: the call is made only so that ScriptedBits counts it.
char alwaysZero() { return ScriptedBits::next(), '0'; }
char alwaysOne() { return ScriptedBits::next(), '1'; }

using Decoder = char (*)(const arrayTree*, std::int16_t, BitSource);
const Decoder decoders[] = {arrayTreeDecode, arrayTreeDecodeIter};
using Insert = std::int16_t (*)(arrayTree*, std::int16_t, char, arrayTreeCompare);
const Insert inserts[] = {arrayTreeInsert, arrayTreeInsertIter};

// Node 0 links to itself on both sides.
arrayTree selfLoop() { return treeOf(0, {{0, 0, 'a', 0}}); }

// Node k has both links to node k+1, so the paths from node 0 double at every
// level: a walk that does not bound its visits runs 2^40 times.
arrayTree doubledChain() {
  // The chain has no cycle, so noticing a node that repeats on the current path would not help;
  // only a limit on the visits in total ends the walk early.
  arrayTree tree = treetest::freshTree();
  for (int k = 0; k < 40; ++k) arrayTreeNewNode(&tree, static_cast<std::int16_t>(k + 1), ' ', static_cast<std::int16_t>(k + 1));
  arrayTreeNewNode(&tree, NO_NODE, 'z', NO_NODE);
  return tree;
}

}  // namespace

TEST(DamagedRecord, AllocationFromAnIndexOutOfRange) {
  // 512 is the first index past the array and -32768 the lowest that the type holds.
  for (const std::int16_t firstFree : {std::int16_t{700}, std::int16_t{-5}, std::int16_t{512}, std::int16_t{-32768}}) {
    arrayTree tree = treetest::freshTree();
    tree.firstFreeNode = firstFree;
    const arrayTree before = tree;
    EXPECT_EQ(arrayTreeHasRoom(&tree), 0) << firstFree;
    EXPECT_EQ(arrayTreeNewNode(&tree, NO_NODE, 'a', NO_NODE), NO_NODE);
    EXPECT_EQ(arrayTreeAddNode(&tree, NO_NODE, 'a', NO_NODE), NO_NODE);
    for (Insert insert : inserts) {
      EXPECT_EQ(insert(&tree, NO_NODE, 'a', treetest::lessThan), NO_NODE);
    }
    EXPECT_SAME_TREE(tree, before);
  }
}

TEST(DamagedRecord, IndicesOutOfRangeAreNoNodes) {
  const arrayTree tree = treeOf(0, {{0, 1, ' ', 700}, {1, 600, 'a', -5}});
  for (const std::int16_t index : {std::int16_t{-2}, std::int16_t{512}, std::int16_t{600}, std::int16_t{32767}}) {
    EXPECT_EQ(arrayTreeIsLeaf(&tree, index), 0) << index;
    visitCount = 0;
    arrayTreeWalk(&tree, index, countVisit, countVisit, countVisit);
    EXPECT_EQ(visitCount, 0);
    auto table = std::make_unique<CodeTable>();
    (*table)['a'][0] = 'u';
    // The 'u' marks the entry of node 1's byte. An index wrongly mapped onto that leaf would
    // overwrite it.
    arrayTreeMakeCodes(&tree, index, table.get(), "");
    EXPECT_EQ((*table)['a'][0], 'u');
    for (Decoder decode : decoders) {
      ScriptedBits::start("");
      EXPECT_EQ(decode(&tree, index, ScriptedBits::next), INTERNAL_SYMBOL);
      EXPECT_EQ(ScriptedBits::calls, 0U);
    }
  }
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 1), 1) << "both links out of range: a leaf";
  // One link in range is enough to make a node inner.
  EXPECT_EQ(arrayTreeIsLeaf(&tree, 0), 0);
}

TEST(DamagedRecord, DecodersStopWhereAStepLeadsNowhere) {
  // Node 0: left leaf a, right out of range.  Node 2: left leaf b, no right.
  const arrayTree tree = treeOf(0, {{0, 1, ' ', 700}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', NO_NODE},
                                    {3, NO_NODE, 'b', NO_NODE}});
  for (Decoder decode : decoders) {
    // The bit is asked for before its link is found to lead nowhere, so the failed step still
    // counts as one call.
    ScriptedBits::start("1");
    EXPECT_EQ(decode(&tree, 0, ScriptedBits::next), INTERNAL_SYMBOL);
    EXPECT_EQ(ScriptedBits::calls, 1U);
    ScriptedBits::start("0");
    EXPECT_EQ(decode(&tree, 0, ScriptedBits::next), 'a');
    ScriptedBits::start("1");
    EXPECT_EQ(decode(&tree, 2, ScriptedBits::next), INTERNAL_SYMBOL);
    EXPECT_EQ(ScriptedBits::calls, 1U);
    ScriptedBits::start("0");
    EXPECT_EQ(decode(&tree, 2, ScriptedBits::next), 'b');
  }
}

TEST(DamagedRecord, DecodersGiveUpOnACycleAfterTreeNodesSteps) {
  for (const arrayTree& tree : {selfLoop(), treeOf(0, {{0, 1, ' ', 1}, {1, 0, ' ', 0}})}) {
    for (Decoder decode : decoders) {
      for (BitSource source : {alwaysZero, alwaysOne}) {
        ScriptedBits::start("");
        EXPECT_EQ(decode(&tree, 0, source), INTERNAL_SYMBOL);
        // This limit of 512 steps cannot cut off a sound tree, whose longest possible path has
        // 511.
        EXPECT_EQ(ScriptedBits::calls, static_cast<std::size_t>(TREE_NODES));
      }
    }
  }
}

TEST(DamagedRecord, InsertsGiveUpOnACycleAndChangeNothing) {
  for (Insert insert : inserts) {
    for (arrayTreeCompare compare : {alwaysLeft, alwaysRight}) {
      arrayTree tree = selfLoop();
      const arrayTree before = tree;
      compares = 0;
      EXPECT_EQ(insert(&tree, 0, 'b', compare), NO_NODE);
      EXPECT_EQ(compares, TREE_NODES);
      // A node taken before the descent had ended would show here as a moved firstFreeNode.
      EXPECT_SAME_TREE(tree, before);
    }
  }
}

TEST(DamagedRecord, InsertReplacesALinkOutOfRange) {
  for (Insert insert : inserts) {
    arrayTree tree = treeOf(0, {{0, 1, 'm', 700}, {1, NO_NODE, 'a', NO_NODE}});
    // Since z is not less than m, it goes right; 700 counts as an empty link, so the new node 2
    // takes its place.
    EXPECT_EQ(insert(&tree, 0, 'z', treetest::lessThan), 2);
    EXPECT_EQ(tree.arrayTree[0].Right, 2);
    EXPECT_EQ(insert(&tree, 600, 'q', treetest::lessThan), 3) << "an index out of range is NO_NODE: unlinked";
    // Had index 600 been taken for the root, q would go right of m and left of z, and this link
    // would be 3.
    EXPECT_EQ(tree.arrayTree[2].Left, NO_NODE);
  }
}

TEST(DamagedRecord, WalkAndCodesVisitAtMostTreeNodesNodes) {
  for (const arrayTree& tree : {selfLoop(), doubledChain()}) {
    visitCount = 0;
    arrayTreeWalk(&tree, 0, countVisit, countVisit, countVisit);
    EXPECT_LE(visitCount, 3 * TREE_NODES);
    EXPECT_GT(visitCount, 0);
    auto table = std::make_unique<CodeTable>();
    (*table)['a'][0] = 'u';
    arrayTreeMakeCodes(&tree, 0, table.get(), "");  // finishes; what it writes is left open
  }
  visitCount = 0;
  const arrayTree loop = selfLoop();
  // With a single callback each visit counts once, so the number is exact: the walk ends after 512
  // nodes. Null callbacks are skipped.
  arrayTreeWalk(&loop, 0, countVisit, nullptr, nullptr);
  EXPECT_EQ(visitCount, TREE_NODES);
}

TEST(DamagedRecord, CodesOfAOneChildNodeFollowTheChildItHas) {
  // Node 0 has no left child, yet its step right still adds '1', so b is "10" and not "0". The
  // decoders spend a bit on such a node too.
  const arrayTree tree = treeOf(0, {{0, NO_NODE, ' ', 1}, {1, 2, ' ', 3}, {2, NO_NODE, 'b', NO_NODE},
                                    {3, NO_NODE, 'c', NO_NODE}});
  auto table = std::make_unique<CodeTable>();
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  EXPECT_STREQ((*table)['b'].data(), "10");
  EXPECT_STREQ((*table)['c'].data(), "11");
}

// Records of random links, many of them out of range, cyclic or shared: every
// operation finishes within its bounds, the two inserts still agree, and the
// tree file carries the record unchanged.
TEST(DamagedRecord, RandomRecordsThroughEveryOperation) {
  // The seed is fixed, so a failing round comes back on the next run.
  std::mt19937 random(7);
  treetest::ScratchFolder scratch;
  const std::string file = scratch.path("damaged.tree");
  auto table = std::make_unique<CodeTable>();
  const auto anyIndex = [&random]() -> std::int16_t {
    switch (random() % 4) {
      // Gives -700 to 699, which misses the array on both sides. The cast keeps the subtraction
      // signed.
      case 0: return static_cast<std::int16_t>(static_cast<int>(random() % 1400) - 700);
      case 1: return NO_NODE;
      default: return static_cast<std::int16_t>(random() % 8);  // small: many cycles
    }
  };
  for (int round = 0; round < 300; ++round) {
    arrayTree tree;
    // Braces evaluate from left to right, so the random numbers land in the same fields with every
    // compiler.
    for (arrayTreeNode& node : tree.arrayTree) node = {anyIndex(), static_cast<char>(random()), anyIndex()};
    tree.topNode = anyIndex();
    // Two rounds in three draw 0 to 512, where only 512 is past the end; the others may start far
    // outside the array.
    tree.firstFreeNode = round % 3 == 0 ? anyIndex() : static_cast<std::int16_t>(random() % 513);

    const bool sound = !arrayTreeCheck(&tree).failed();
    std::array<bool, 256> present{};
    arrayTreeLeafSymbols(&tree, &present);
    visitCount = 0;
    arrayTreeWalk(&tree, tree.topNode, countVisit, countVisit, countVisit);
    ASSERT_LE(visitCount, 3 * TREE_NODES);
    arrayTreeMakeCodes(&tree, tree.topNode, table.get(), "");
    for (Decoder decode : decoders) {
      // 600 bits outlast the limit of 512 steps, so the script cannot run out first.
      ScriptedBits::start(std::string(600, '1'));
      decode(&tree, tree.topNode, random() % 2 == 0 ? ScriptedBits::next : alwaysZero);
      ASSERT_LE(ScriptedBits::calls, static_cast<std::size_t>(TREE_NODES));
    }
    // The answers are not compared: indices from -3 to 514 pass both ends of the array, and each
    // call only has to stay inside it.
    for (std::int16_t index = -3; index < TREE_NODES + 3; ++index) arrayTreeIsLeaf(&tree, index);

    // The operations that change a record work on copies, because the original is saved and
    // compared further down.
    arrayTree recursive = tree;
    arrayTree iterative = tree;
    for (int n = 0; n < 5; ++n) {
      const char symbol = static_cast<char>(random());
      const std::int16_t from = n == 0 ? tree.topNode : anyIndex();
      compares = 0;
      const std::int16_t r = arrayTreeInsert(&recursive, from, symbol, treetest::lessThan);
      const std::int16_t i = arrayTreeInsertIter(&iterative, from, symbol, treetest::lessThan);
      ASSERT_EQ(r, i);
      // Compared after each insert, so that the first difference is the one reported and both
      // start the next insert from the same record.
      ASSERT_EQ(treetest::treeDifference(recursive, iterative), "");
    }
    // A node is handed out exactly where firstFreeNode says, whatever the
    // links it is given; a firstFreeNode outside the array hands out none and
    // changes nothing.
    for (const auto make : {arrayTreeAddNode, arrayTreeNewNode}) {
      // Taken anew for each maker, since the second starts from what the first left, including a
      // moved firstFreeNode.
      const arrayTree before = recursive;
      const std::int16_t left = anyIndex();
      const std::int16_t right = anyIndex();
      const std::int16_t made = make(&recursive, left, 'x', right);
      if (!inRange(before.firstFreeNode)) {
        ASSERT_EQ(made, NO_NODE);
        ASSERT_EQ(treetest::treeDifference(recursive, before), "");
        continue;
      }
      ASSERT_EQ(made, before.firstFreeNode);
      ASSERT_EQ(recursive.arrayTree[made].Node, 'x');
      ASSERT_EQ(recursive.arrayTree[made].Left, left);
      ASSERT_EQ(recursive.arrayTree[made].Right, right);
      // After node 511 there is no next one, so NO_NODE marks the record as full; after node 4 the
      // next is 5.
      ASSERT_EQ(recursive.firstFreeNode, made + 1 == TREE_NODES ? NO_NODE : made + 1);
    }

    ASSERT_EQ(arrayTreeSave(&tree, file.c_str()), 1);
    arrayTree loaded = treetest::freshTree();
    ASSERT_EQ(arrayTreeLoadDirect(&loaded, file.c_str()), 1);
    ASSERT_EQ(treetest::treeDifference(loaded, tree), "");
    if (sound) {
      ASSERT_GE(tree.topNode, 0);  // a record that passes has a sound root
    }
  }
}

TEST(DamagedRecord, DumpsPrintAnyRecord) {
  arrayTree tree = treetest::patternedTree();
  tree.topNode = -32768;
  testing::internal::CaptureStdout();
  arrayTreeDumpAssignments(&tree, "t");
  arrayTreeDumpInitializer(&tree, "t");
  // The capture has to end before the checks, or their failure messages would go into the captured
  // text.
  const std::string out = testing::internal::GetCapturedStdout();
  // Indices out of range are printed as they stand, not turned into NO_NODE, so that a dump shows
  // the damage.
  EXPECT_NE(out.find("t->topNode = -32768;\n"), std::string::npos);
  EXPECT_NE(out.find("t->arrayTree[0].Left = -700;\n"), std::string::npos);
}
