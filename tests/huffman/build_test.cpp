// Byte counts, the leaf list, combining, and the copy into an array tree.
#include "huffman/build.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "huffman/huffman_test_support.h"
#include "support/test_names.h"

using namespace huff;

namespace {

using huffman_test::codesOf;
using huffman_test::entryText;
using huffman_test::leaf;
using huffman_test::node;
using huffman_test::ScratchFile;
using huffman_test::zeros;

// ---------------------------------------------------------------- counting

TEST(FrequencyCountFileTest, MissingFileGivesNull) {
  // Successful library calls leave errno alone, so it is cleared here to make sure that the ENOENT
  // below comes from this call.
  errno = 0;
  EXPECT_EQ(frequencyCountFile("/nonexistent-folder/no-such-file"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FrequencyCountFileTest, ReadErrorGivesNullWithErrnoKept) {
  // A folder opens for reading but cannot be read.
  const std::string folder = testing::TempDir() + "huffman_count_folder_" + std::to_string(getpid());
  // A folder left behind by an earlier run that had the same process id is accepted as well, since
  // any folder serves the test.
  ASSERT_TRUE(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) << folder;
  errno = 0;
  EXPECT_EQ(frequencyCountFile(folder.c_str()), nullptr);
  // The error of the failed read has to survive whatever the function does before it returns, such
  // as closing the file.
  EXPECT_EQ(errno, EISDIR);
  // Removed after the check of errno, because a failing rmdir would set errno itself.
  rmdir(folder.c_str());
}

TEST(FrequencyCountFileTest, EmptyFileGivesZeros) {
  ScratchFile file("empty");
  file.write({});
  // The caller owns the table that comes back; the unique_ptr deletes it at the end of the test.
  std::unique_ptr<FrequencyTable> table(frequencyCountFile(file.name()));
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ((*table)[i], 0) << i;
}

TEST(FrequencyCountFileTest, HighBytesCountedAsUnsigned) {
  // Byte b occurs b times for b = 128..255, interleaved so that no run is trivial.
  std::vector<unsigned char> bytes;
  // Byte b is added in rounds 0 to b - 1, which makes b times: 128 stops after round 127, 255
  // after round 254, and round 255 adds nothing.
  for (int round = 0; round < 256; ++round)
    for (int b = 128; b < 256; ++b)
      if (round < b) bytes.push_back(static_cast<unsigned char>(b));
  ScratchFile file("high");
  file.write(bytes);
  std::unique_ptr<FrequencyTable> table(frequencyCountFile(file.name()));
  ASSERT_NE(table, nullptr);
  // Read as a signed char, byte 200 would be -56 and index outside the table; the lower half
  // staying at 0 shows that no high byte was counted at another index.
  for (int i = 0; i < 256; ++i) EXPECT_EQ((*table)[i], i < 128 ? 0 : i) << i;
}

TEST(FrequencyCountFileTest, CountsAcrossManyBlocks) {
  // Longer than several 64 KiB blocks and not a multiple of the block.
  constexpr std::size_t size = 3 * 65536 + 12345;
  // The size is 208953 bytes: three full blocks and a rest of 12345, so losing the last short read
  // or counting stale bytes after it would change the counts.
  std::vector<unsigned char> bytes(size);
  FrequencyTable expected{};
  for (std::size_t i = 0; i < size; ++i) {
    // The values stay below 251, and the i / 1000 term shifts the pattern every 1000 bytes, so the
    // blocks differ from each other. Bytes 251 to 255 never occur and must stay at 0.
    bytes[i] = static_cast<unsigned char>((i * 7 + i / 1000) % 251);
    ++expected[bytes[i]];
  }
  ScratchFile file("blocks");
  file.write(bytes);
  std::unique_ptr<FrequencyTable> table(frequencyCountFile(file.name()));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(*table, expected);
}

// ---------------------------------------------------------------- ties

struct WeightCase {
  std::int64_t fresh;
  std::int64_t existing;
  // The result is 1 when fresh is at most existing, and 0 when it is greater. A tie gives 1, which
  // is what lets a new node go ahead of trees of its own weight.
  int expected;
};

class WeightNotLessTest : public testing::TestWithParam<WeightCase> {};

TEST_P(WeightNotLessTest, ComparesTheRootWeights) {
  BinTree fresh = leaf('n', GetParam().fresh);
  // The weight under test is given to the root itself, so the comparison has to read the root's
  // value whether the tree is a leaf or has subtrees.
  BinTree existing = node(leaf('x'), leaf('y'), INTERNAL_SYMBOL, GetParam().existing);
  EXPECT_EQ(weightNotLess(fresh, existing), GetParam().expected);
}

// Cut to 32 bits, 4294967296 would become 0: the pair (4294967296, 1) would then give 1 instead of
// 0, and (1, 4294967296) would give 0 instead of 1. The negative pairs check that the order is a
// signed one.
INSTANTIATE_TEST_SUITE_P(Cases, WeightNotLessTest,
                         testing::Values(WeightCase{3, 3, 1}, WeightCase{3, 4, 1}, WeightCase{4, 3, 0},
                                         WeightCase{0, 0, 1}, WeightCase{-1, -2, 0}, WeightCase{-2, -1, 1},
                                         // beyond 32 bits: no truncation
                                         WeightCase{3000000000LL, 2147483648LL, 0},
                                         WeightCase{4294967296LL, 1, 0}, WeightCase{1, 4294967296LL, 1}),
                         [](const testing::TestParamInfo<WeightCase>& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ, so a minus sign cannot appear as it is. The pair of weights
                           // is different in each case.
                           return "Fresh" + testnames::number(info.param.fresh) + "_Existing" +
                                  testnames::number(info.param.existing);
                         });

std::vector<std::pair<int, std::int64_t>> leavesOf(List list) {
  std::vector<std::pair<int, std::int64_t>> out;
  for (; !listIsEmpty(list); list = listTail(list)) {
    // List heads are untyped, so this cast is right only for a list whose elements are trees.
    const auto tree = static_cast<BinTree>(listHead(list));
    EXPECT_EQ(binTreeIsLeaf(tree), 1);
    out.emplace_back(pairSymbol(binTreeValue(tree)), pairWeight(binTreeValue(tree)));
  }
  return out;
}

// The expected leaf list: ascending weight, then descending byte.
std::vector<std::pair<int, std::int64_t>> expectedLeafOrder(const FrequencyTable& table) {
  std::vector<std::pair<int, std::int64_t>> out;
  for (int b = 0; b < 256; ++b) out.emplace_back(b, table[b]);
  // Two entries never compare as equal, because their bytes differ, so the order is fully fixed by
  // the comparison. Three bytes 10, 20 and 200 of weight 5 come out as 200, 20, 10.
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    return x.second != y.second ? x.second < y.second : x.first > y.first;
  });
  return out;
}

TEST(HuffmanLeafListTest, ThreeLettersAscendByWeightThenDescendByByte) {
  const FrequencyTable table = huffman_test::threeLetterTable();
  std::vector<std::pair<int, std::int64_t>> expected;
  // Bytes 255 to 100 are 156 leaves and bytes 96 to 0 are 97, so 253 leaves of weight 0 come
  // before the three letters.
  for (int b = 255; b >= 100; --b) expected.emplace_back(b, 0);
  for (int b = 96; b >= 0; --b) expected.emplace_back(b, 0);
  expected.emplace_back('c', 1);
  expected.emplace_back('b', 1);
  expected.emplace_back('a', 3);
  EXPECT_EQ(leavesOf(huffmanLeafList(&table)), expected);
}

// Weight 5 is shared by three bytes, one of them above 127, to test the tie rule. Byte 1 holds
// 2^32, which would turn into 0 in 32 bits and move from the end of the list into the zeros.
FrequencyTable mixedTable() {
  FrequencyTable table{};
  table[10] = 5;
  table[20] = 5;
  table[30] = 2;
  table[200] = 5;
  table[255] = 1;
  table[0] = 7;
  table[1] = 4294967296LL;
  return table;
}

TEST(HuffmanLeafListTest, EqualWeightsDescendByByte) {
  const FrequencyTable table = mixedTable();
  const auto leaves = leavesOf(huffmanLeafList(&table));
  EXPECT_EQ(leaves, expectedLeafOrder(table));
  ASSERT_EQ(leaves.size(), 256u);
  // Byte 255 has a count of 1 here, so the highest byte with a count of 0 is 254.
  EXPECT_EQ(leaves[0].first, 254);  // zero counts lead, highest byte first
  EXPECT_EQ(leaves[255].first, 1);
}

// ---------------------------------------------------------------- combining

TEST(HuffmanCombineTest, EmptyAndSingleListsStayAsTheyAre) {
  EXPECT_EQ(huffmanCombine(listNil()), nullptr);
  List one = listCons(leaf('a', 4), listNil());
  // Compared as pointers: a list of one tree is already finished and comes back itself, not as a
  // copy.
  EXPECT_EQ(huffmanCombine(one), one);
}

TEST(HuffmanCombineTest, FirstGoesLeftSecondRight) {
  BinTree x = leaf('x', 2);
  BinTree y = leaf('y', 3);
  List result = huffmanCombine(listCons(x, listCons(y, listNil())));
  ASSERT_EQ(listLength(result), 1);
  const auto root = static_cast<BinTree>(listHead(result));
  // The subtrees are the very nodes that were passed in; combining links them and makes no copies.
  EXPECT_EQ(binTreeLeft(root), x);
  EXPECT_EQ(binTreeRight(root), y);
  EXPECT_EQ(pairSymbol(binTreeValue(root)), INTERNAL_SYMBOL);
  EXPECT_EQ(pairWeight(binTreeValue(root)), 5);
}

TEST(HuffmanCombineTest, CombinedNodeGoesAheadOfEqualWeights) {
  // Leaves 1, 1, 2: the node of weight 2 goes in front of the leaf of weight 2,
  // so it is the left subtree of the root.
  BinTree p = leaf('p', 1);
  BinTree q = leaf('q', 1);
  BinTree r = leaf('r', 2);
  // Joining p and q gives weight 2, which ties with r. Placed behind r, the new node would be
  // taken second and become the right subtree, and the codes of all three leaves would change.
  BinTree root = huffmanRoot(listCons(p, listCons(q, listCons(r, listNil()))));
  EXPECT_EQ(binTreeRight(root), r);
  ASSERT_NE(binTreeLeft(root), nullptr);
  EXPECT_EQ(binTreeLeft(binTreeLeft(root)), p);
  EXPECT_EQ(binTreeRight(binTreeLeft(root)), q);
  EXPECT_EQ(pairWeight(binTreeValue(root)), 4);
}

// The steps a view is shown are those of the build itself: each joins the
// head of the list before it, and the last one makes the root huffmanBuild makes.
TEST(HuffmanCombineTest, VisitingSeesEveryStepOfTheBuild) {
  const FrequencyTable table = huffman_test::threeLetterTable();
  // Carries state between calls of the visitor: before is the list the next step must start from,
  // so each step can be checked against the one before it.
  struct Seen {
    List before;
    std::vector<HuffmanStep> steps;
    bool eachJoinsTheHead = true;
  } seen{huffmanLeafList(&table), {}, true};
  // The visitor captures nothing and reaches its state through the context pointer, so the address
  // of seen is passed along as the last argument.
  const List last = huffmanCombineVisiting(
      seen.before,
      [](const HuffmanStep& step, void* context) {
        Seen& s = *static_cast<Seen*>(context);
        s.eachJoinsTheHead = s.eachJoinsTheHead && listHead(s.before) == step.first &&
                             listHead(listTail(s.before)) == step.second && listTail(listTail(s.before)) == step.rest &&
                             binTreeLeft(step.node) == step.first && binTreeRight(step.node) == step.second;
        // Moved on only after the checks above, which still need the list as it was before this
        // step.
        s.before = step.after;
        s.steps.push_back(step);
      },
      &seen);
  // Each step replaces two trees by one, so 256 leaves take 255 steps to become a single root.
  ASSERT_EQ(seen.steps.size(), 255u);
  EXPECT_TRUE(seen.eachJoinsTheHead);
  EXPECT_EQ(seen.steps.back().after, last);
  EXPECT_TRUE(listIsEmpty(seen.steps.back().rest));
  // Step 253 takes 'c' before 'b' (equal counts, the higher byte first); step 255 makes the root, weight 5.
  EXPECT_EQ(pairSymbol(binTreeValue(seen.steps[252].second)), 'c');
  EXPECT_EQ(pairSymbol(binTreeValue(static_cast<BinTree>(listHead(seen.steps[252].rest)))), 'b');
  EXPECT_EQ(pairWeight(binTreeValue(seen.steps.back().node)), 5);
  // Both tables start from the same fill, so entries compare equal in any byte that neither run
  // writes.
  const auto visited = huffman_test::filledCodeTable('x');
  const auto built = huffman_test::filledCodeTable('x');
  huffmanMakeCodes(seen.steps.back().node, visited.get(), "");
  huffmanMakeCodes(huffmanBuild(&table), built.get(), "");
  EXPECT_EQ(*visited, *built);
}

// Number of leaves, internal nodes and the depth of a tree; every internal
// node must have two subtrees and hold INTERNAL_SYMBOL and the sum of its children.
struct Census {
  // Depth counts the links from the root, which is at 0, so a leaf's depth is also the length of
  // its code.
  int leaves = 0, internal = 0, depth = 0;
};
// A failed ASSERT leaves only the current call: the callers go on with their other subtrees, so
// one bad node can lead to further messages and to low totals.
void takeCensus(BinTree tree, int depth, Census* census) {
  ASSERT_NE(tree, nullptr);
  if (depth > census->depth) census->depth = depth;
  if (binTreeIsLeaf(tree)) {
    ++census->leaves;
    return;
  }
  ++census->internal;
  ASSERT_NE(binTreeLeft(tree), nullptr);
  ASSERT_NE(binTreeRight(tree), nullptr);
  EXPECT_EQ(pairSymbol(binTreeValue(tree)), INTERNAL_SYMBOL);
  EXPECT_EQ(pairWeight(binTreeValue(tree)),
            pairWeight(binTreeValue(binTreeLeft(tree))) + pairWeight(binTreeValue(binTreeRight(tree))));
  // Combining takes trees in ascending order and puts the first on the left, so a left subtree is
  // never heavier than its sibling.
  EXPECT_LE(pairWeight(binTreeValue(binTreeLeft(tree))), pairWeight(binTreeValue(binTreeRight(tree))));
  takeCensus(binTreeLeft(tree), depth + 1, census);
  takeCensus(binTreeRight(tree), depth + 1, census);
}

// ---------------------------------------------------------------- whole builds and their codes

struct BuildCase {
  const char* name;
  FrequencyTable (*table)();
  std::int64_t rootWeight;
  // Expected code of every byte.
  std::string (*code)(int byte);
};

// Every joined node goes back to the head of the list, so the tree is one chain down the left and
// each later leaf hangs to the right, one level higher. The letters join last, with weights 1, 2
// and 5 along the way, which gives 'a' the code 1, 'b' 01 and 'c' 001.
std::string threeLetterCode(int byte) {
  switch (byte) {
    case 'a': return "1";
    case 'b': return "01";
    case 'c': return "001";
    case 255: return zeros(255);
    // Bytes 97 to 99 are the letters, so the bytes below them move down by three levels: 100 has
    // 100 zeros before its 1, 96 has 99, and 0 has 3.
    default: return byte >= 100 ? zeros(byte, "1") : zeros(byte + 3, "1");
  }
}

// Bytes join from 255 down to 0, so byte 0 is the root's right child with code 1, and 255 and 254
// share the deepest level with 255 on the left.
std::string allZeroCode(int byte) { return byte == 255 ? zeros(255) : zeros(byte, "1"); }

FrequencyTable onlyX() {
  FrequencyTable table{};
  table['x'] = 100;
  return table;
}

std::string onlyXCode(int byte) {
  // The single byte with a count is the heaviest leaf and joins last, which makes it the right
  // child of the root.
  if (byte == 'x') return "1";
  if (byte == 255) return zeros(255);
  // Zero bytes 255..121, 119..0 chain below the left of the root.
  return byte > 'x' ? zeros(byte, "1") : zeros(byte + 1, "1");
}

class HuffmanBuildTest : public testing::TestWithParam<BuildCase> {};

TEST_P(HuffmanBuildTest, GivesTheCodesOfTheTieRules) {
  const FrequencyTable table = GetParam().table();
  BinTree tree = huffmanBuild(&table);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(pairWeight(binTreeValue(tree)), GetParam().rootWeight);
  Census census;
  takeCensus(tree, 0, &census);
  EXPECT_EQ(census.leaves, 256);
  EXPECT_EQ(census.internal, 255);
  // A depth of 255 is the most that 256 leaves allow. It holds for tables that build a pure chain,
  // so a table with a flatter tree does not fit this suite.
  EXPECT_EQ(census.depth, 255);
  auto codes = codesOf(tree);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(entryText(*codes, b), GetParam().code(b)) << "byte " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HuffmanBuildTest,
    testing::Values(BuildCase{"ThreeLetters", huffman_test::threeLetterTable, 5, threeLetterCode},
                    BuildCase{"AllZero", huffman_test::zeroTable, 0, allZeroCode},
                    BuildCase{"OnlyX", onlyX, 100, onlyXCode}),
    testnames::ByName());

TEST(HuffmanBuildTest, OneByteValueCountedFromAFile) {
  ScratchFile file("x100");
  file.write(std::vector<unsigned char>(100, 'x'));
  std::unique_ptr<FrequencyTable> table(frequencyCountFile(file.name()));
  ASSERT_NE(table, nullptr);
  // Ties the two ways into a build together: counting a file of 100 equal bytes must give the same
  // table as the one set by hand.
  EXPECT_EQ(*table, onlyX());
  BinTree tree = huffmanBuild(table.get());
  EXPECT_EQ(pairWeight(binTreeValue(tree)), 100);
  auto codes = codesOf(tree);
  EXPECT_EQ(entryText(*codes, 'x'), "1");
  EXPECT_EQ(entryText(*codes, 0), "01");
  EXPECT_EQ(entryText(*codes, 1), "001");
}

TEST(HuffmanBuildTest, CountsBeyond32BitsSumExactly) {
  FrequencyTable table{};
  table[7] = 3000000000LL;
  table[8] = 3000000000LL;
  table[9] = 1;
  table[200] = 2147483647LL;
  BinTree tree = huffmanBuild(&table);
  // The sum is 3000000000 + 3000000000 + 2147483647 + 1, well beyond what 32 bits hold.
  EXPECT_EQ(pairWeight(binTreeValue(tree)), 8147483648LL);
  Census census;
  takeCensus(tree, 0, &census);
  EXPECT_EQ(census.leaves, 256);
  // 9 and 200 join the zero chain, giving 2^31; that joins 8 (3e9, ahead of 7
  // by the tie rule), giving 5147483648, which goes behind 7: the root is (7, ...).
  auto codes = codesOf(tree);
  EXPECT_EQ(entryText(*codes, 7), "0");
  // The chain of weight 2147483648 is lighter than byte 8's 3000000000, so the chain goes left
  // under 10 and byte 8 goes right under 11.
  EXPECT_EQ(entryText(*codes, 8), "11");
  EXPECT_EQ(entryText(*codes, 200), "101");
  // Inside the chain, the zeros and byte 9 make a node of weight 1 that is lighter than byte 200,
  // so 200 is at 101 and 9 one level further down.
  EXPECT_EQ(entryText(*codes, 9), "1001");
}

// A null table differs from a table of zeros, which still builds a tree of 256 leaves.
TEST(HuffmanBuildTest, NullTableGivesTheEmptyTree) {
  EXPECT_EQ(huffmanBuild(nullptr), nullptr);
  EXPECT_EQ(huffmanLeafList(nullptr), nullptr);
}

// ---------------------------------------------------------------- copy into an array tree

// An array tree between two guard zones, so that a write outside it shows.
struct GuardedArrayTree {
  // The zones catch stray writes up to 64 bytes before or after the tree; a write further off goes
  // unnoticed.
  unsigned char before[64];
  arrayTree tree;
  unsigned char after[64];
};

std::unique_ptr<GuardedArrayTree> freshArrayTree() {
  auto guarded = std::make_unique<GuardedArrayTree>();
  std::memset(guarded.get(), 0xA5, sizeof *guarded);
  // The order matters: the fill covers the whole struct, then the tree is zeroed, then
  // initialised. Whatever arrayTreeInit leaves alone thus has a known value instead of the guard
  // pattern.
  std::memset(&guarded->tree, 0, sizeof guarded->tree);
  arrayTreeInit(&guarded->tree);
  return guarded;
}

void expectGuardsIntact(const GuardedArrayTree& guarded) {
  // ASSERT stops at the first damaged byte, so a long overrun gives one message per call. It ends
  // this helper but not the test that called it.
  for (unsigned char byte : guarded.before) ASSERT_EQ(byte, 0xA5);
  for (unsigned char byte : guarded.after) ASSERT_EQ(byte, 0xA5);
}

void expectNode(const arrayTree& tree, int index, int left, int symbol, int right) {
  EXPECT_EQ(tree.arrayTree[index].Left, left) << "node " << index;
  // Node may be a signed char, in which a byte such as 0xE9 reads as negative; the cast brings it
  // back to the range 0 to 255 that the callers expect.
  EXPECT_EQ(static_cast<unsigned char>(tree.arrayTree[index].Node), symbol) << "node " << index;
  EXPECT_EQ(tree.arrayTree[index].Right, right) << "node " << index;
}

struct ChainCase {
  const char* name;
  FrequencyTable (*table)();
  // Byte of the leaf at node 255 + k, k = 0..255.
  int (*leafByte)(int k);
};

class HuffmanToArrayTreeChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(HuffmanToArrayTreeChainTest, NumbersTheNodesInPreorder) {
  const FrequencyTable table = GetParam().table();
  auto guarded = freshArrayTree();
  EXPECT_EQ(huffmanToArrayTree(huffmanBuild(&table), &guarded->tree), 0);
  const arrayTree& tree = guarded->tree;
  // Preorder runs down the whole left chain before it reaches a leaf, so the inner nodes get 0 to
  // 254. The right leaves are numbered on the way back up: node 254 has children 255 and 256, and
  // the root's right child is 510.
  for (int k = 0; k <= 254; ++k) expectNode(tree, k, k + 1, INTERNAL_SYMBOL, 510 - k);
  for (int k = 0; k <= 255; ++k) expectNode(tree, 255 + k, NO_NODE, GetParam().leafByte(k), NO_NODE);
  expectNode(tree, 511, NO_NODE, 0, NO_NODE);  // untouched: still zero-filled
  EXPECT_EQ(tree.topNode, 0);
  // A full tree takes 256 + 255 = 511 of the 512 nodes, so exactly the last one stays free.
  EXPECT_EQ(tree.firstFreeNode, 511);
  expectGuardsIntact(*guarded);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HuffmanToArrayTreeChainTest,
    testing::Values(ChainCase{"ThreeLetters", huffman_test::threeLetterTable,
                              [](int k) -> int {
                                // 255..100, then 96..0, then 'c', 'b', 'a'.
                                if (k <= 155) return 255 - k;
                                // The 156 bytes from 255 to 100 fill k = 0 to 155, so k = 156
                                // gives byte 96 and k = 252 gives byte 0.
                                if (k <= 252) return 96 - (k - 156);
                                return k == 253 ? 'c' : k == 254 ? 'b' : 'a';
                              }},
                    ChainCase{"AllZero", huffman_test::zeroTable, [](int k) { return 255 - k; }}),
    testnames::ByName());

TEST(HuffmanToArrayTreeTest, EmptyTreeAllocatesNothing) {
  auto guarded = freshArrayTree();
  const arrayTree before = guarded->tree;
  EXPECT_EQ(huffmanToArrayTree(binTreeEmpty(), &guarded->tree), NO_NODE);
  // Comparing the whole struct covers topNode and firstFreeNode as well as the nodes.
  EXPECT_EQ(std::memcmp(&before, &guarded->tree, sizeof before), 0);
}

TEST(HuffmanToArrayTreeTest, SingleLeafIsOneNode) {
  auto guarded = freshArrayTree();
  // A byte above 127 also shows that the symbol keeps its bits on the way through the Node field.
  EXPECT_EQ(huffmanToArrayTree(leaf(0xE9, 4), &guarded->tree), 0);
  expectNode(guarded->tree, 0, NO_NODE, 0xE9, NO_NODE);
  EXPECT_EQ(guarded->tree.topNode, 0);
  EXPECT_EQ(guarded->tree.firstFreeNode, 1);
}

TEST(HuffmanToArrayTreeTest, InternalNodesKeepTheirOwnSymbol) {
  // A node rebuilt through a leaf keeps that leaf's byte.
  auto guarded = freshArrayTree();
  EXPECT_EQ(huffmanToArrayTree(node(leaf('l'), leaf('r'), 'n'), &guarded->tree), 0);
  expectNode(guarded->tree, 0, 1, 'n', 2);
  expectNode(guarded->tree, 1, NO_NODE, 'l', NO_NODE);
  expectNode(guarded->tree, 2, NO_NODE, 'r', NO_NODE);
}

// T = N0(N1(x, y), z), copied into an array tree with only `room` free nodes.
struct RoomCase {
  // Result is the index of the copied root, even when some of its descendants found no room; it is
  // NO_NODE only if the root itself could not be made.
  int room;
  std::int16_t result;
  std::int16_t firstFree;
  // Expected (index, Left, Node, Right) of the nodes that were free.
  std::vector<std::array<int, 4>> nodes;
};

class HuffmanToArrayTreeRoomTest : public testing::TestWithParam<RoomCase> {};

TEST_P(HuffmanToArrayTreeRoomTest, WritesNoLinkOfAnUnmadeNode) {
  const RoomCase& c = GetParam();
  auto guarded = freshArrayTree();
  // Takes nodes until just room are free. Each filler stores its own index in both links, so the
  // loop after the copy can tell if any of them was overwritten.
  for (int i = 0; i < TREE_NODES - c.room; ++i)
    ASSERT_EQ(arrayTreeNewNode(&guarded->tree, static_cast<std::int16_t>(i), 'u', static_cast<std::int16_t>(i)), i);
  const arrayTree before = guarded->tree;
  BinTree t = node(node(leaf('x'), leaf('y')), leaf('z'));
  EXPECT_EQ(huffmanToArrayTree(t, &guarded->tree), c.result);
  EXPECT_EQ(guarded->tree.firstFreeNode, c.firstFree);
  // Copying into a tree that already has nodes must not move its top to the new root.
  EXPECT_EQ(guarded->tree.topNode, before.topNode);
  for (int i = 0; i < TREE_NODES - c.room; ++i) expectNode(guarded->tree, i, i, 'u', i);
  for (const auto& n : c.nodes) expectNode(guarded->tree, n[0], n[1], n[2], n[3]);
  expectGuardsIntact(*guarded);
}

constexpr int I = INTERNAL_SYMBOL;
// T needs five nodes. With room for 4, N0 is 508, N1 509, x 510 and y 511; z finds none, so N0's
// right link stays NO_NODE. Room 5 fits exactly and leaves no free node, and room 6 leaves 511
// free.
INSTANTIATE_TEST_SUITE_P(
    Room, HuffmanToArrayTreeRoomTest,
    testing::Values(RoomCase{0, NO_NODE, NO_NODE, {}},
                    RoomCase{1, 511, NO_NODE, {{511, NO_NODE, I, NO_NODE}}},
                    RoomCase{2, 510, NO_NODE, {{510, 511, I, NO_NODE}, {511, NO_NODE, I, NO_NODE}}},
                    RoomCase{3, 509, NO_NODE,
                             {{509, 510, I, NO_NODE}, {510, 511, I, NO_NODE}, {511, NO_NODE, 'x', NO_NODE}}},
                    RoomCase{4, 508, NO_NODE,
                             {{508, 509, I, NO_NODE}, {509, 510, I, 511}, {510, NO_NODE, 'x', NO_NODE},
                              {511, NO_NODE, 'y', NO_NODE}}},
                    RoomCase{5, 507, NO_NODE,
                             {{507, 508, I, 511}, {508, 509, I, 510}, {509, NO_NODE, 'x', NO_NODE},
                              {510, NO_NODE, 'y', NO_NODE}, {511, NO_NODE, 'z', NO_NODE}}},
                    RoomCase{6, 506, 511,
                             {{506, 507, I, 510}, {507, 508, I, 509}, {508, NO_NODE, 'x', NO_NODE},
                              {509, NO_NODE, 'y', NO_NODE}, {510, NO_NODE, 'z', NO_NODE}}}),
    [](const testing::TestParamInfo<RoomCase>& info) { return "Room" + testnames::number(info.param.room); });

TEST(HuffmanToArrayTreeTest, FullTreeChangesNothing) {
  // Both values of firstFreeNode must count as full: NO_NODE, and 512, the index just past the
  // last node.
  for (std::int16_t full : {NO_NODE, static_cast<std::int16_t>(512)}) {
    auto guarded = freshArrayTree();
    for (int i = 0; i < TREE_NODES; ++i) arrayTreeNewNode(&guarded->tree, 7, 'u', 9);
    // Set after the filling loop, which moves firstFreeNode itself.
    guarded->tree.firstFreeNode = full;
    const arrayTree before = guarded->tree;
    const FrequencyTable table = huffman_test::threeLetterTable();
    EXPECT_EQ(huffmanToArrayTree(huffmanBuild(&table), &guarded->tree), NO_NODE);
    EXPECT_EQ(std::memcmp(&before, &guarded->tree, sizeof before), 0);
    expectGuardsIntact(*guarded);
  }
}

TEST(HuffmanToArrayTreeTest, DeepLinkedTreeStopsWhenTheArrayIsFull) {
  // A left chain far deeper than an array tree can hold: the copy makes 512
  // nodes in preorder and goes no deeper (no recursion beyond the array's size).
  BinTree chain = leaf('e');
  // The chain has 100001 leaves and 100000 inner nodes. The leaf 'e' lies at the very bottom and
  // is never reached by the copy.
  for (int i = 0; i < 100000; ++i) chain = node(chain, leaf('r'));
  auto guarded = freshArrayTree();
  EXPECT_EQ(huffmanToArrayTree(chain, &guarded->tree), 0);
  EXPECT_EQ(guarded->tree.firstFreeNode, NO_NODE);
  // A right child is made only after the whole left subtree, and by then no node is free, so every
  // right link stays NO_NODE.
  for (int k = 0; k < 511; ++k) expectNode(guarded->tree, k, k + 1, INTERNAL_SYMBOL, NO_NODE);
  // The last node made is an inner node whose left child found no room, so it has no links at all.
  expectNode(guarded->tree, 511, NO_NODE, INTERNAL_SYMBOL, NO_NODE);
  expectGuardsIntact(*guarded);
}

}  // namespace
