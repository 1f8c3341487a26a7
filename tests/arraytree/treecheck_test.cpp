// The check of a loaded tree, and the bytes at its leaves.
#include "arraytree/treecheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_fixtures.h"

using namespace huff;

using treetest::NodeSpec;
using treetest::treeOf;

namespace {

// Builds small trees by hand, runs arrayTreeCheck on them and compares its verdict as one line of
// text. checked() turns a Failure into that text and refused() writes the expected text in the
// same form, so one comparison covers the kind of refusal, the node and the link. The last two
// tests cover a chain of the greatest depth and the marking of leaf bytes by arrayTreeLeafSymbols.
const std::vector<NodeSpec> soundNodes = {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', 4},
                                          {3, NO_NODE, 'c', NO_NODE}, {4, NO_NODE, 'd', NO_NODE}};

// The refusal and where it was found, or "sound".
std::string checked(const arrayTree& tree) {
  const Failure failure = arrayTreeCheck(&tree);
  if (!failure.failed()) return "sound";
  EXPECT_EQ(failure.code, Failed::TreeRefused);
  return std::to_string(static_cast<int>(failure.refusal)) + " node " + std::to_string(failure.node) + " link " +
         std::to_string(failure.link);
}

// The default of -1 stands for a place the refusal does not report: TreeEmpty gives neither node
// nor link, OneChild and ReachedTwice give only the node.
std::string refused(Refusal refusal, int node = -1, int link = -1) {
  return std::to_string(static_cast<int>(refusal)) + " node " + std::to_string(node) + " link " + std::to_string(link);
}

}  // namespace

TEST(ArrayTreeCheck, SoundTreesPass) {
  EXPECT_EQ(checked(treeOf(0, soundNodes)), "sound");
  // A root elsewhere, and unreachable garbage beside the tree.
  std::vector<NodeSpec> moved = {{9, 7, ' ', 8}, {7, NO_NODE, 'x', NO_NODE}, {8, NO_NODE, 'y', NO_NODE},
                                 {3, 3, ' ', 900}};
  // Node 3 links to itself and to 900, yet the tree passes: the walk from 9 reaches only 7 and 8,
  // and unreached nodes are not judged.
  EXPECT_EQ(checked(treeOf(9, moved)), "sound");
}

TEST(ArrayTreeCheck, DamagedTreesAreRefusedWithWhatAndWhere) {
  struct Case {
    const char* what;
    std::int16_t top;
    std::vector<NodeSpec> nodes;
    std::string refusal;
  };
  // For a link out of range the node is the one that holds the link; for ReachedTwice it is the
  // one arrived at again, so the cycle 0, 2, 0 names node 0. The leaf whose right link is 512
  // shows that a bad range is reported rather than a missing child.
  const Case cases[] = {
      {"empty", NO_NODE, {}, refused(Refusal::TreeEmpty)},
      {"top above range", 600, soundNodes, refused(Refusal::TopOutOfRange, 600)},
      {"top below range", -7, soundNodes, refused(Refusal::TopOutOfRange, -7)},
      {"top 512", 512, soundNodes, refused(Refusal::TopOutOfRange, 512)},
      {"root is a leaf", 1, soundNodes, refused(Refusal::RootIsLeaf, 1)},
      {"one child", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 12, ' ', NO_NODE}, {12, NO_NODE, 'b', NO_NODE}},
       refused(Refusal::OneChild, 2)},
      {"root with one child", 0, {{0, NO_NODE, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}}, refused(Refusal::OneChild, 0)},
      {"left out of range", 0, {{0, 700, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}},
       refused(Refusal::LeftOutOfRange, 0, 700)},
      {"right out of range", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', -5}, {3, NO_NODE, 'b', NO_NODE}},
       refused(Refusal::RightOutOfRange, 2, -5)},
      {"leaf with a link out of range", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', 512}, {2, NO_NODE, 'b', NO_NODE}},
       refused(Refusal::RightOutOfRange, 1, 512)},
      {"self loop", 0, {{0, 0, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}}, refused(Refusal::ReachedTwice, 0)},
      {"cycle", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', 0}, {3, NO_NODE, 'b', NO_NODE}},
       refused(Refusal::ReachedTwice, 0)},
      {"shared leaf", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 1, ' ', 7}, {7, NO_NODE, 'b', NO_NODE}},
       refused(Refusal::ReachedTwice, 1)},
      {"both links to one node", 0, {{0, 7, ' ', 7}, {7, NO_NODE, 'b', NO_NODE}}, refused(Refusal::ReachedTwice, 7)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked(treeOf(c.top, c.nodes)), c.refusal) << c.what;
  }
}

TEST(ArrayTreeCheck, TheDeepestFullTreePasses) {
  // 255 inner nodes down a chain of right children, each with a leaf on its left.
  arrayTree tree = treetest::freshTree();
  // New nodes take indices in order, so the inner node of a level sits at 2 * level, its leaf at 2
  // * level + 1 and the next level at 2 * level + 2. Level 254 fills 508 and 509, and the last
  // leaf takes 510.
  for (int level = 0; level < 255; ++level) {
    arrayTreeNewNode(&tree, static_cast<std::int16_t>(2 * level + 1), ' ', static_cast<std::int16_t>(2 * level + 2));
    arrayTreeNewNode(&tree, NO_NODE, static_cast<char>(level), NO_NODE);
  }
  arrayTreeNewNode(&tree, NO_NODE, static_cast<char>(255), NO_NODE);
  ASSERT_EQ(tree.firstFreeNode, 511);
  EXPECT_EQ(checked(tree), "sound");
  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(&tree, &present);
  for (int b = 0; b < 256; ++b) EXPECT_TRUE(present[b]) << b;
}

TEST(ArrayTreeLeafSymbols, MarksTheBytesAtReachableLeavesOnly) {
  std::vector<NodeSpec> nodes = soundNodes;
  nodes.push_back({5, NO_NODE, 'q', NO_NODE});  // not reachable
  // As a signed char 0xE9 is -23, but it must mark entry 233, not an index below the array.
  nodes[4].node = static_cast<char>(0xE9);
  const arrayTree tree = treeOf(0, nodes);
  std::array<bool, 256> present;
  // Starting with all marks set shows that the function also clears the entries of bytes without a
  // leaf.
  present.fill(true);
  arrayTreeLeafSymbols(&tree, &present);
  std::vector<int> marked;
  for (int b = 0; b < 256; ++b) {
    if (present[b]) marked.push_back(b);
  }
  EXPECT_EQ(marked, (std::vector<int>{'a', 'c', 233})) << "inner nodes' INTERNAL_SYMBOL is not a leaf";
}
