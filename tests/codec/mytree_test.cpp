// The built-in tree.  Every fact we promise about the shipped one is checked on
// the test's own copy of it (support/shipped_tree.h), so that the facts hold in
// every build; what any built-in tree must be, on the compiled record and on
// the copy.  Codes are worked out here with a small walk of our own over the
// record, so the test needs only the record's type, not the array-tree code.
#include "codec/mytree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "programs/huffdump/dumps.h"
#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "support/packing.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

using namespace huff;

namespace {

constexpr int USED_NODES = 511;

bool isLeafNode(const arrayTreeNode& node) { return node.Left == NO_NODE && node.Right == NO_NODE; }

int byteOf(const arrayTreeNode& node) { return static_cast<unsigned char>(node.Node); }

// The code of every byte: '0' for each step Left, '1' for each step Right.
// Bytes without a leaf keep an empty entry; a leaf met twice is recorded once.
std::array<std::string, 256> codesOf(const arrayTree& tree) {
  std::array<std::string, 256> codes{};
  std::vector<std::pair<int, std::string>> stack{{tree.topNode, ""}};
  int steps = 0;
  while (!stack.empty() && ++steps <= TREE_NODES) {
    auto [index, code] = stack.back();
    stack.pop_back();
    if (index < 0 || index >= TREE_NODES) continue;
    const arrayTreeNode& node = tree.arrayTree[index];
    if (isLeafNode(node)) {
      if (codes[byteOf(node)].empty()) codes[byteOf(node)] = code;
      continue;
    }
    stack.emplace_back(node.Right, code + "1");
    stack.emplace_back(node.Left, code + "0");
  }
  return codes;
}

const arrayTree& shipped = testsupport::shippedTree();

const std::array<std::string, 256>& shippedCodes() {
  static const std::array<std::string, 256> codes = codesOf(shipped);
  return codes;
}

struct NamedTree {
  const char* name;
  const arrayTree& tree;
};
// The compiled record, whatever tree the build has, and the shipped one.
const NamedTree builtinTrees[] = {{"the built-in tree", mytree_data}, {"the shipped tree", shipped}};

// Follows a code from the root; the byte of the leaf reached, or -1.
int decode(const arrayTree& tree, const std::string& code) {
  int index = tree.topNode;
  for (char bit : code) {
    if (index < 0 || index >= TREE_NODES || isLeafNode(tree.arrayTree[index])) return -1;
    index = bit == '0' ? tree.arrayTree[index].Left : tree.arrayTree[index].Right;
  }
  if (index < 0 || index >= TREE_NODES || !isLeafNode(tree.arrayTree[index])) return -1;
  return byteOf(tree.arrayTree[index]);
}

bool isFrequent(int byte) { return (byte >= 32 && byte <= 126) || byte == 9 || byte == 10 || byte == 13 || byte == 146; }

std::vector<int> otherBytes() {
  std::vector<int> bytes;
  for (int b = 0; b < 256; ++b)
    if (!isFrequent(b)) bytes.push_back(b);
  return bytes;
}

std::vector<unsigned> pack(const std::string& bits) {
  const testsupport::PackedBytes packed = testsupport::packedStream(bits);
  return std::vector<unsigned>(packed.begin(), packed.end());
}

std::string codeOfText(const std::string& text) {
  std::string bits;
  for (char c : text) bits += shippedCodes()[static_cast<unsigned char>(c)];
  return bits;
}

TEST(ShippedTree, FirstRowsAsListed) {
  struct Row {
    int left, node, right;
  };
  const Row rows[] = {{1, 32, 414}, {2, 32, 379}, {3, 32, 376}, {4, 32, 375}, {5, 32, 6},    {-1, 'm', -1},
                      {7, 32, 14},  {8, 32, 13},  {9, 32, 10},  {-1, 'N', -1}, {11, 32, 12}, {-1, 'H', -1},
                      {-1, '"', -1}, {-1, 'S', -1}};
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(shipped.arrayTree[k].Left, rows[k].left) << "node " << k;
    EXPECT_EQ(byteOf(shipped.arrayTree[k]), rows[k].node) << "node " << k;
    EXPECT_EQ(shipped.arrayTree[k].Right, rows[k].right) << "node " << k;
  }
}

// A copy of the shipped tree has room for one node more, its free node 511;
// the node handed out there is unlinked from the root, so the codes stay as
// they were, and after it the tree is full.
TEST(ShippedTree, ACopyHasRoomForOneNodeThatChangesNoCode) {
  arrayTree copy = shipped;
  ASSERT_EQ(arrayTreeHasRoom(&copy), 1);
  EXPECT_EQ(arrayTreeNewNode(&copy, NO_NODE, 'q', NO_NODE), 511);
  EXPECT_EQ(arrayTreeHasRoom(&copy), 0);
  EXPECT_EQ(arrayTreeNewNode(&copy, NO_NODE, 'r', NO_NODE), NO_NODE);
  EXPECT_FALSE(arrayTreeCheck(&copy).failed());
  auto before = std::make_unique<CodeTable>();
  auto after = std::make_unique<CodeTable>();
  arrayTreeMakeCodes(&shipped, arrayTreeTop(&shipped), before.get(), "");
  arrayTreeMakeCodes(&copy, arrayTreeTop(&copy), after.get(), "");
  EXPECT_TRUE(*before == *after);
}

TEST(ShippedTree, NodesAreNumberedInPreorder) {
  // A preorder walk must meet the nodes as 0, 1, 2, ..., 510: then every Left is
  // the next index and every Right follows the whole left subtree.
  std::vector<int> stack{shipped.topNode};
  std::vector<int> seen(TREE_NODES, 0);
  int expected = 0;
  while (!stack.empty() && expected <= USED_NODES) {
    const int index = stack.back();
    stack.pop_back();
    ASSERT_EQ(index, expected) << "preorder position " << expected;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, USED_NODES);
    ++seen[index];
    ++expected;
    const arrayTreeNode& node = shipped.arrayTree[index];
    if (isLeafNode(node)) continue;
    EXPECT_EQ(node.Left, index + 1) << "node " << index;
    stack.push_back(node.Right);
    stack.push_back(node.Left);
  }
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(expected, USED_NODES);
  for (int k = 0; k < USED_NODES; ++k) EXPECT_EQ(seen[k], 1) << "node " << k;
  EXPECT_EQ(seen[511], 0);
}

TEST(ShippedTree, InternalNodesAndLeaves) {
  int internal = 0;
  std::array<int, 256> leavesOf{};
  for (int k = 0; k < USED_NODES; ++k) {
    const arrayTreeNode& node = shipped.arrayTree[k];
    if (isLeafNode(node)) {
      ++leavesOf[byteOf(node)];
      continue;
    }
    ++internal;
    EXPECT_NE(node.Left, NO_NODE) << "node " << k;
    EXPECT_NE(node.Right, NO_NODE) << "node " << k;
    EXPECT_EQ(node.Node, INTERNAL_SYMBOL) << "node " << k;
  }
  EXPECT_EQ(internal, 255);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(leavesOf[b], 1) << "byte " << b;
}

TEST(BuiltinTree, EveryByteHasACodeThatDecodesToIt) {
  for (const NamedTree& named : builtinTrees) {
    const std::array<std::string, 256> codes = codesOf(named.tree);
    for (int b = 0; b < 256; ++b) {
      ASSERT_FALSE(codes[b].empty()) << named.name << ", byte " << b;
      EXPECT_EQ(decode(named.tree, codes[b]), b) << named.name << ", byte " << b;
    }
  }
}

TEST(BuiltinTree, KraftSumIsExactlyOne) {
  // Leaves per depth, folded from the deepest level up: a complete tree pairs
  // off every level and ends with the single root.
  for (const NamedTree& named : builtinTrees) {
    std::vector<long long> atDepth(TREE_NODES, 0);
    for (const std::string& code : codesOf(named.tree)) ++atDepth.at(code.size());
    long long carried = 0;
    for (std::size_t depth = atDepth.size() - 1; depth >= 1; --depth) {
      const long long here = atDepth[depth] + carried;
      ASSERT_EQ(here % 2, 0) << named.name << ", depth " << depth;
      carried = here / 2;
    }
    EXPECT_EQ(atDepth[0], 0) << named.name;
    EXPECT_EQ(carried, 1) << named.name;
  }
}

TEST(ShippedTree, ShortCodesAsListed) {
  const std::map<int, std::string> listed = {
      {' ', "110"},     {'a', "0111"},    {'e', "1111"},    {'i', "0001"},    {'n', "0011"},   {'o', "0110"},
      {'s', "0010"},    {'t', "0101"},    {'h', "10000"},   {'l', "10011"},   {'m', "00000"},  {'r', "11101"},
      {'\n', "100100"}, {'\r', "100011"}, {'-', "100010"},  {'c', "111000"},  {'d', "111001"}, {'f', "010010"},
      {'g', "101010"},  {'p', "100101"},  {'u', "101101"},  {'w', "010000"}};
  for (const auto& [byte, code] : listed) EXPECT_EQ(shippedCodes()[byte], code) << "byte " << byte;
  for (int b = 0; b < 256; ++b) {
    if (shippedCodes()[b].size() <= 6) {
      EXPECT_EQ(listed.count(b), 1u) << "byte " << b << " code " << shippedCodes()[b];
    }
  }
}

TEST(ShippedTree, FrequentBytesHaveThreeToFifteenBits) {
  int frequent = 0;
  for (int b = 0; b < 256; ++b) {
    if (!isFrequent(b)) continue;
    ++frequent;
    EXPECT_GE(shippedCodes()[b].size(), 3u) << "byte " << b;
    EXPECT_LE(shippedCodes()[b].size(), 15u) << "byte " << b;
  }
  EXPECT_EQ(frequent, 99);
}

TEST(ShippedTree, OtherBytesHangOnTheChain) {
  const std::vector<int> others = otherBytes();
  ASSERT_EQ(others.size(), 157u);
  for (std::size_t k = 0; k + 1 < others.size(); ++k) {
    const std::string expected = "00001111" + std::string(7 + k, '0') + "1";
    EXPECT_EQ(shippedCodes()[others[k]].size(), 16 + k) << "byte " << others[k];
    EXPECT_EQ(shippedCodes()[others[k]], expected) << "byte " << others[k];
  }
  EXPECT_EQ(shippedCodes()[0], "0000111100000001");
  EXPECT_EQ(shippedCodes()[1].size(), 17u);
  // The chain below 00001111 0000000 holds these 157 bytes and nothing else.
  for (int b = 0; b < 256; ++b) {
    if (isFrequent(b)) {
      EXPECT_NE(shippedCodes()[b].rfind("000011110000000", 0), 0u) << "byte " << b;
    }
  }
}

TEST(ShippedTree, LongestCodesAreThoseOf254And255) {
  const std::string& last = shippedCodes()[255];
  const std::string& before = shippedCodes()[254];
  EXPECT_EQ(last, "00001111" + std::string(163, '0'));
  EXPECT_EQ(last.size(), 171u);
  ASSERT_EQ(before.size(), 171u);
  EXPECT_EQ(before.substr(0, 170), last.substr(0, 170));
  EXPECT_EQ(before.back(), '1');
  for (int b = 0; b < 254; ++b) EXPECT_LT(shippedCodes()[b].size(), 171u) << "byte " << b;
}

TEST(ShippedTree, PacksTheWordTheToThreeKnownBytes) {
  EXPECT_EQ(codeOfText("the"), "0101" "10000" "1111");
  EXPECT_EQ(pack(codeOfText("the")), (std::vector<unsigned>{0x1A, 0x1E, 0x05}));
}

TEST(ShippedTree, PacksByte255To23KnownBytes) {
  std::vector<unsigned> expected{0xF0};
  expected.insert(expected.end(), 21, 0x00);
  expected.push_back(0x03);
  const std::vector<unsigned> packed = pack(codeOfText("\xFF"));
  EXPECT_EQ(packed.size(), 23u);
  EXPECT_EQ(packed, expected);
}

#ifdef HUFF_SOURCE_DIR
// The data file is the tree-as-source dump of the record it defines, byte for
// byte: the dump's own output, not a copy of its formats.
TEST(BuiltinTree, DataFileIsTheDumpOfTheRecord) {
  testing::internal::CaptureStdout();
  dumpArrayTreeAsCode(&mytree_data);
  std::fflush(stdout);
  const std::string dump = testing::internal::GetCapturedStdout();

  std::ifstream file(HUFF_SOURCE_DIR "/codec/mytree_data.inc", std::ios::binary);
  ASSERT_TRUE(file.is_open());
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_SAME_BYTES(text.str(), dump);
}
#endif

}  // namespace
