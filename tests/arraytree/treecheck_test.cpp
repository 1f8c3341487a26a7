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

const std::vector<NodeSpec> soundNodes = {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', 4},
                                          {3, NO_NODE, 'c', NO_NODE}, {4, NO_NODE, 'd', NO_NODE}};

std::string checked(const arrayTree& tree) {
  const std::string reason = arrayTreeCheck(&tree);
  return reason.empty() ? "sound" : reason;
}

}  // namespace

TEST(ArrayTreeCheck, SoundTreesPass) {
  EXPECT_EQ(checked(treeOf(0, soundNodes)), "sound");
  // A root elsewhere, and unreachable garbage beside the tree.
  std::vector<NodeSpec> moved = {{9, 7, ' ', 8}, {7, NO_NODE, 'x', NO_NODE}, {8, NO_NODE, 'y', NO_NODE},
                                 {3, 3, ' ', 900}};
  EXPECT_EQ(checked(treeOf(9, moved)), "sound");
}

TEST(ArrayTreeCheck, DamagedTreesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::int16_t top;
    std::vector<NodeSpec> nodes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", NO_NODE, {}, "the tree is empty"},
      {"top above range", 600, soundNodes, "topNode 600 is out of range"},
      {"top below range", -7, soundNodes, "topNode -7 is out of range"},
      {"top 512", 512, soundNodes, "topNode 512 is out of range"},
      {"root is a leaf", 1, soundNodes, "the root is a leaf"},
      {"one child", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 12, ' ', NO_NODE}, {12, NO_NODE, 'b', NO_NODE}},
       "node 2 has one child"},
      {"root with one child", 0, {{0, NO_NODE, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}}, "node 0 has one child"},
      {"left out of range", 0, {{0, 700, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}},
       "node 0 has Left 700, which is out of range"},
      {"right out of range", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', -5}, {3, NO_NODE, 'b', NO_NODE}},
       "node 2 has Right -5, which is out of range"},
      {"leaf with a link out of range", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', 512}, {2, NO_NODE, 'b', NO_NODE}},
       "node 1 has Right 512, which is out of range"},
      {"self loop", 0, {{0, 0, ' ', 1}, {1, NO_NODE, 'a', NO_NODE}}, "node 0 is reached twice"},
      {"cycle", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', 0}, {3, NO_NODE, 'b', NO_NODE}},
       "node 0 is reached twice"},
      {"shared leaf", 0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 1, ' ', 7}, {7, NO_NODE, 'b', NO_NODE}},
       "node 1 is reached twice"},
      {"both links to one node", 0, {{0, 7, ' ', 7}, {7, NO_NODE, 'b', NO_NODE}}, "node 7 is reached twice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked(treeOf(c.top, c.nodes)), c.reason) << c.what;
  }
}

TEST(ArrayTreeCheck, TheDeepestFullTreePasses) {
  // 255 inner nodes down a chain of right children, each with a leaf on its left.
  arrayTree tree = treetest::freshTree();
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
  nodes[4].node = static_cast<char>(0xE9);
  const arrayTree tree = treeOf(0, nodes);
  std::array<bool, 256> present;
  present.fill(true);
  arrayTreeLeafSymbols(&tree, &present);
  std::vector<int> marked;
  for (int b = 0; b < 256; ++b) {
    if (present[b]) marked.push_back(b);
  }
  EXPECT_EQ(marked, (std::vector<int>{'a', 'c', 233})) << "inner nodes' INTERNAL_SYMBOL is not a leaf";
}
