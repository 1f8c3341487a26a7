// Code tables from linked trees, trees from code tables, decoding.
#include "huffman/codes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "huffman/huffman_test_support.h"
#include "support/test_names.h"

using namespace huff;

namespace {

using huffman_test::codesOf;
using huffman_test::entryText;
using huffman_test::filledCodeTable;
using huffman_test::leaf;
using huffman_test::node;
using huffman_test::zeros;

// The tests below depend on this tree's exact shape, a chain leaning left: 'a' is at "1", 'b' at
// "01", 'c' at "001", then the bytes of weight 0 follow in rising order, one level deeper each
// time. Bytes 254 and 255 share the bottom level, at depth 255.
BinTree threeLetterTree() {
  const FrequencyTable table = huffman_test::threeLetterTable();
  return huffmanBuild(&table);
}

// Every entry but those listed still holds nothing but the fill byte.
void expectUntouchedExcept(const CodeTable& table, char fill, std::vector<int> written) {
  // The written list only exempts entries from the check. What they hold is not looked at here, so
  // the caller has to compare their text itself.
  for (int b = 0; b < 256; ++b) {
    if (std::find(written.begin(), written.end(), b) != written.end()) continue;
    // All 2000 characters are compared, not just the text up to a terminator, so a stray write
    // further into an entry shows as well. ASSERT returns from this helper at the first mismatch
    // but lets the calling test go on.
    for (char ch : table[b]) ASSERT_EQ(ch, fill) << "entry " << b;
  }
}

// ---------------------------------------------------------------- huffmanMakeCodes

TEST(HuffmanMakeCodesTest, EmptyTreeChangesNothing) {
  auto table = filledCodeTable('Q');
  huffmanMakeCodes(binTreeEmpty(), table.get(), "");
  expectUntouchedExcept(*table, 'Q', {});
}

// With no step to take, the code of a lone leaf is the prefix alone. An empty prefix still writes
// the entry: its first character becomes the terminator in place of the fill.
TEST(HuffmanMakeCodesTest, SingleLeafGetsThePrefix) {
  auto table = filledCodeTable('Q');
  huffmanMakeCodes(leaf('k'), table.get(), "");
  EXPECT_EQ(entryText(*table, 'k'), "");
  expectUntouchedExcept(*table, 'Q', {'k'});
  // A byte above 127 must index the table as 233, not as a negative signed char.
  huffmanMakeCodes(leaf(0xE9), table.get(), "0110");
  EXPECT_EQ(entryText(*table, 233), "0110");
}

TEST(HuffmanMakeCodesTest, PrefixLeadsEveryCode) {
  // Root: left leaf a, right node (c, d).
  BinTree tree = node(leaf('a'), node(leaf('c'), leaf('d')));
  auto table = filledCodeTable('Q');
  huffmanMakeCodes(tree, table.get(), "");
  EXPECT_EQ(entryText(*table, 'a'), "0");
  EXPECT_EQ(entryText(*table, 'c'), "10");
  EXPECT_EQ(entryText(*table, 'd'), "11");
  expectUntouchedExcept(*table, 'Q', {'a', 'c', 'd'});
  // The second walk reuses the table, so it must replace the codes of the first one: 'a' goes from
  // "0" to "1110", the prefix "111" plus its own step.
  huffmanMakeCodes(tree, table.get(), "111");
  EXPECT_EQ(entryText(*table, 'a'), "1110");
  EXPECT_EQ(entryText(*table, 'c'), "11110");
  EXPECT_EQ(entryText(*table, 'd'), "11111");
}

// 's' is a leaf at both "00" and "11". The walk goes left before right and a later write replaces
// an earlier one, so "11" stays.
TEST(HuffmanMakeCodesTest, RightmostLeafOfAByteWins) {
  BinTree tree = node(node(leaf('s'), leaf('t')), node(leaf('u'), leaf('s')));
  auto codes = codesOf(tree);
  EXPECT_EQ(entryText(*codes, 's'), "11");
  EXPECT_EQ(entryText(*codes, 't'), "01");
  EXPECT_EQ(entryText(*codes, 'u'), "10");
}

// A missing child is skipped and adds no code, while the step past it still counts: right, then
// left gives 'p' the code "10".
TEST(HuffmanMakeCodesTest, NodesWithOneChildAreFollowed) {
  BinTree tree = node(nullptr, node(leaf('p'), nullptr));
  auto codes = codesOf(tree);
  EXPECT_EQ(entryText(*codes, 'p'), "10");
  expectUntouchedExcept(*codes, 'Q', {'p'});
}

TEST(HuffmanMakeCodesTest, ThreeLettersAndTheZeroWeightBytes) {
  auto codes = codesOf(threeLetterTree());
  EXPECT_EQ(entryText(*codes, 'a'), "1");
  EXPECT_EQ(entryText(*codes, 'b'), "01");
  EXPECT_EQ(entryText(*codes, 'c'), "001");
  EXPECT_EQ(entryText(*codes, 0), "0001");
  EXPECT_EQ(entryText(*codes, 1), "00001");
  EXPECT_EQ(entryText(*codes, 253), zeros(253, "1"));
  EXPECT_EQ(entryText(*codes, 254), zeros(254, "1"));
  EXPECT_EQ(entryText(*codes, 255), zeros(255));
}

// A left chain whose deepest leaf 'L' lies at the given depth, with a leaf 'R'
// as the right child of the root (when depth > 0), walked with a prefix of
// prefixLength characters '1'.
struct DepthCase {
  // The code of 'L' is the prefix plus one '0' for each level, so its length is prefixLength +
  // depth.
  std::size_t prefixLength;
  int depth;
  // Holds when prefixLength + depth is at most 1999, which leaves the last of the entry's 2000
  // characters for the terminator.
  bool fits;
};

class HuffmanMakeCodesDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(HuffmanMakeCodesDepthTest, ACodeLongerThan1999KeepsTheEntry) {
  const DepthCase& c = GetParam();
  BinTree tree = leaf('L');
  // Adds depth - 1 levels and leaves the last one to the root, which is made separately so that it
  // can carry 'R'. At depth 0 or 1 the loop does nothing.
  for (int i = 1; i < c.depth; ++i) tree = node(tree, nullptr);
  if (c.depth > 0) tree = node(tree, leaf('R'));
  const std::string prefix(c.prefixLength, '1');
  auto table = filledCodeTable('Q');
  huffmanMakeCodes(tree, table.get(), prefix.c_str());
  if (c.fits) {
    EXPECT_EQ(entryText(*table, 'L'), prefix + zeros(static_cast<std::size_t>(c.depth)));
  } else {
    // A code that does not fit must leave the whole entry as it was: no shortened code, and no
    // characters written before the walk gave up.
    for (char ch : (*table)['L']) ASSERT_EQ(ch, 'Q');
  }
  // The walk goes on to the right after giving up on the deep part.
  if (c.depth > 0 && c.prefixLength + 1 <= 1999) {
    // 'R' needs one character more than the prefix, so its code is checked only where that fits.
    // With a prefix of 1998 it takes 1999 characters and is checked; with 1999 it would take 2000.
    EXPECT_EQ(entryText(*table, 'R'), prefix + "1");
  }
  expectUntouchedExcept(*table, 'Q', {'L', 'R'});
}

// The cases sit on both sides of the bound, reached by depth alone, by prefix alone and by both:
// 1998 + 1 fits, 1999 + 1 does not. Depth 5000 and prefix 3000 go far beyond it.
INSTANTIATE_TEST_SUITE_P(Depths, HuffmanMakeCodesDepthTest,
                         testing::Values(DepthCase{0, 1999, true}, DepthCase{0, 2000, false},
                                         DepthCase{0, 5000, false}, DepthCase{1, 1998, true},
                                         DepthCase{1, 1999, false}, DepthCase{1999, 0, true},
                                         DepthCase{1998, 1, true}, DepthCase{1999, 1, false},
                                         DepthCase{2000, 0, false}, DepthCase{3000, 0, false}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                           // Test names within a suite must differ, so no two cases may share both
                           // prefix length and depth.
                           return "Prefix" + testnames::number(static_cast<std::int64_t>(info.param.prefixLength)) +
                                  "_Depth" + testnames::number(info.param.depth);
                         });

// Giving up at one depth must not cost the neighbours their codes: 'D' and 'E' would need 2000
// characters and are dropped, yet 'F', one level higher beside their parent, and 'A' at the root
// are still written.
TEST(HuffmanMakeCodesTest, DeepLeafAmongShallowOnes) {
  // Leaves D and E at depth 2000, F at depth 1999, A at depth 1.
  BinTree deep = node(leaf('D'), leaf('E'));  // at depth 1999
  deep = node(deep, leaf('F'));              // at depth 1998
  for (int d = 1997; d >= 1; --d) deep = node(deep, nullptr);
  BinTree tree = node(deep, leaf('A'));
  auto table = filledCodeTable('Q');
  huffmanMakeCodes(tree, table.get(), "");
  EXPECT_EQ(entryText(*table, 'A'), "1");
  EXPECT_EQ(entryText(*table, 'F'), zeros(1998, "1"));
  // The code of 'F' has 1999 characters, so its terminator takes the last place of the entry.
  EXPECT_EQ((*table)['F'][1999], '\0');
  expectUntouchedExcept(*table, 'Q', {'A', 'F'});
}

// ---------------------------------------------------------------- huffmanAddCode

TEST(HuffmanAddCodeTest, EmptyCodeGivesALeaf) {
  BinTree tree = threeLetterTree();
  // Where the code ends, a new leaf of weight 0 takes the place of whatever stood there. With an
  // empty code that place is the root, so nothing of the given tree remains in the result.
  BinTree added = huffmanAddCode('s', "", tree);
  ASSERT_EQ(binTreeIsLeaf(added), 1);
  EXPECT_EQ(pairSymbol(binTreeValue(added)), 's');
  EXPECT_EQ(pairWeight(binTreeValue(added)), 0);
  EXPECT_EQ(binTreeIsLeaf(huffmanAddCode('s', "", binTreeEmpty())), 1);
}

// Nodes made along a new path hold INTERNAL_SYMBOL and weight 0, and the side the code does not
// take stays empty.
TEST(HuffmanAddCodeTest, CodeTenIntoTheEmptyTree) {
  BinTree tree = huffmanAddCode('s', "10", binTreeEmpty());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(pairSymbol(binTreeValue(tree)), INTERNAL_SYMBOL);
  EXPECT_EQ(pairWeight(binTreeValue(tree)), 0);
  EXPECT_EQ(binTreeLeft(tree), nullptr);
  BinTree right = binTreeRight(tree);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(pairSymbol(binTreeValue(right)), INTERNAL_SYMBOL);
  EXPECT_EQ(binTreeRight(right), nullptr);
  BinTree s = binTreeLeft(right);
  ASSERT_EQ(binTreeIsLeaf(s), 1);
  EXPECT_EQ(pairSymbol(binTreeValue(s)), 's');
  EXPECT_EQ(pairWeight(binTreeValue(s)), 0);
}

TEST(HuffmanAddCodeTest, NewPathSharedRest) {
  BinTree x = leaf('x', 7);
  BinTree y = leaf('y', 8);
  // The pairs 'r', 15 and 'y', 8 differ from the INTERNAL_SYMBOL and 0 of a fresh node, so a
  // copied node can be told from a newly made one.
  BinTree old = node(x, y, 'r', 15);
  BinTree added = huffmanAddCode('n', "10", old);
  // The root is new and keeps its value; the left subtree is shared.
  EXPECT_NE(added, old);
  EXPECT_EQ(pairSymbol(binTreeValue(added)), 'r');
  EXPECT_EQ(pairWeight(binTreeValue(added)), 15);
  EXPECT_EQ(binTreeLeft(added), x);
  // The path went through the leaf y: its copy is internal and keeps y's pair.
  BinTree yCopy = binTreeRight(added);
  ASSERT_NE(yCopy, nullptr);
  EXPECT_NE(yCopy, y);
  EXPECT_EQ(pairSymbol(binTreeValue(yCopy)), 'y');
  EXPECT_EQ(pairWeight(binTreeValue(yCopy)), 8);
  EXPECT_EQ(pairSymbol(binTreeValue(binTreeLeft(yCopy))), 'n');
  EXPECT_EQ(binTreeRight(yCopy), nullptr);
  // The old tree is unchanged.
  EXPECT_EQ(binTreeLeft(old), x);
  EXPECT_EQ(binTreeRight(old), y);
  EXPECT_EQ(binTreeIsLeaf(y), 1);
}

// '0' goes left and 'x' goes right, so "0x" names the same place as "01".
TEST(HuffmanAddCodeTest, AnyCharacterButZeroGoesRight) {
  BinTree tree = huffmanAddCode('m', "0x", binTreeEmpty());
  EXPECT_EQ(huffmanDecodeString(tree, "01"), 'm');
  EXPECT_EQ(binTreeRight(tree), nullptr);
  ASSERT_NE(binTreeLeft(tree), nullptr);
  EXPECT_EQ(binTreeLeft(binTreeLeft(tree)), nullptr);
}

TEST(HuffmanAddCodeTest, LongCode) {
  // 1000 + 1 + 998 characters make 1999, the longest code a table entry can hold. That lets the
  // same code go through adding, decoding and making codes again.
  const std::string code = zeros(1000, "1") + zeros(998);
  BinTree tree = huffmanAddCode('w', code.c_str(), binTreeEmpty());
  EXPECT_EQ(huffmanDecodeString(tree, code.c_str()), 'w');
  auto codes = codesOf(tree);
  EXPECT_EQ(entryText(*codes, 'w'), code);
}

// ---------------------------------------------------------------- huffmanTreeFromCodes

// Same shape and leaf bytes; in the rebuilt tree every weight is 0 and every
// internal node holds INTERNAL_SYMBOL.
void expectRebuiltShape(BinTree original, BinTree rebuilt) {
  // Both trees must agree on being empty, and below on being a leaf, before their children are
  // read. A failed ASSERT ends only the current call, so the sibling subtrees are still compared.
  ASSERT_EQ(binTreeIsEmpty(original), binTreeIsEmpty(rebuilt));
  if (binTreeIsEmpty(original)) return;
  ASSERT_EQ(binTreeIsLeaf(original), binTreeIsLeaf(rebuilt));
  EXPECT_EQ(pairWeight(binTreeValue(rebuilt)), 0);
  if (binTreeIsLeaf(original)) {
    EXPECT_EQ(pairSymbol(binTreeValue(rebuilt)), pairSymbol(binTreeValue(original)));
    return;
  }
  EXPECT_EQ(pairSymbol(binTreeValue(rebuilt)), INTERNAL_SYMBOL);
  expectRebuiltShape(binTreeLeft(original), binTreeLeft(rebuilt));
  expectRebuiltShape(binTreeRight(original), binTreeRight(rebuilt));
}

FrequencyTable textTable() {
  FrequencyTable table{};
  const char* text = "the quick brown fox jumps over the lazy dog; THE QUICK BROWN FOX, 0123456789!";
  for (const char* p = text; *p; ++p) ++table[static_cast<unsigned char>(*p)];
  // The text holds neither byte 0xE9 nor byte 0, so these two lines bring in a byte above 127 and
  // the zero byte with weights of their own.
  table[0xE9] = 4;
  table[0] = 2;
  return table;
}

struct TableCase {
  const char* name;
  // A function rather than a table: the case stays small, and the counts are made when the test
  // runs.
  FrequencyTable (*table)();
};

class HuffmanTreeFromCodesTest : public testing::TestWithParam<TableCase> {};

TEST_P(HuffmanTreeFromCodesTest, RoundTripOfABuiltTree) {
  const FrequencyTable table = GetParam().table();
  BinTree built = huffmanBuild(&table);
  auto codes = codesOf(built);
  BinTree rebuilt = huffmanTreeFromCodes(codes.get());
  expectRebuiltShape(built, rebuilt);
  // All 256 bytes are decoded, those of weight 0 too, since a built tree has a leaf for each of
  // them.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(huffmanDecodeString(rebuilt, (*codes)[b].data()), b);
  // And the rebuilt tree gives the same codes again.
  auto again = codesOf(rebuilt);
  // This compares whole entries, including what follows the terminators. It can hold because both
  // tables start from the same fill 'Q'.
  EXPECT_EQ(*again, *codes);
}

INSTANTIATE_TEST_SUITE_P(Tables, HuffmanTreeFromCodesTest,
                         testing::Values(TableCase{"ThreeLetters", huffman_test::threeLetterTable},
                                         TableCase{"AllZero", huffman_test::zeroTable}, TableCase{"Text", textTable}),
                         testnames::ByName());

TEST(HuffmanTreeFromCodesTest, EmptyEntryReplacesWhatCameBefore) {
  auto table = filledCodeTable('\0');  // every entry empty
  // The order of these writes matters: the loop gives all entries "111", and the three lines after
  // it then replace those of 0, 5 and 6.
  for (int b = 0; b < 256; ++b) std::strcpy((*table)[b].data(), "111");
  std::strcpy((*table)[0].data(), "0");
  std::strcpy((*table)[5].data(), "");  // drops byte 0..4
  std::strcpy((*table)[6].data(), "1");
  BinTree tree = huffmanTreeFromCodes(table.get());
  // Below the leaf of 5, which turned internal: 6 at "1" ... and 7..255 each
  // replacing the last at "111" (a path through the leaf 6).
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(pairSymbol(binTreeValue(tree)), 5);
  // Byte 0 had put a leaf at "0". An empty left side shows that the empty code of 5 threw away the
  // tree built so far.
  EXPECT_EQ(binTreeLeft(tree), nullptr);
  BinTree six = binTreeRight(tree);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(pairSymbol(binTreeValue(six)), 6);
  EXPECT_EQ(huffmanDecodeString(tree, "111"), 255);
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
  const char* bits;
  unsigned char expected;
};

class HuffmanDecodeStringTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(HuffmanDecodeStringTest, FollowsTheCodeToItsByte) {
  // Decoding stops at the first leaf and ignores the rest of the string: "011" reaches 'b' after
  // "01", and "1000" reaches 'a' after its first character.
  EXPECT_EQ(huffmanDecodeString(threeLetterTree(), GetParam().bits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HuffmanDecodeStringTest,
    testing::Values(DecodeCase{"1", 'a'}, DecodeCase{"0001", 0}, DecodeCase{"011", 'b'},
                    DecodeCase{"001", 'c'}, DecodeCase{"1000", 'a'}, DecodeCase{"x", 'a'},
                    DecodeCase{"0a", 'b'}, DecodeCase{"00001", 1},
                    // the string ends before a leaf
                    DecodeCase{"", INTERNAL_SYMBOL}, DecodeCase{"000", INTERNAL_SYMBOL}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
      // The bits become part of the test name, where gtest takes only letters, digits and
      // underscores, so a new case needs a distinct string of such characters.
      return std::string("Bits_") + (*info.param.bits != '\0' ? info.param.bits : "none");
    });

TEST(HuffmanDecodeStringTest, StopsWhereTheWalkLeadsNowhere) {
  EXPECT_EQ(huffmanDecodeString(binTreeEmpty(), "0101"), INTERNAL_SYMBOL);
  EXPECT_EQ(huffmanDecodeString(binTreeEmpty(), ""), INTERNAL_SYMBOL);
  // The root holds 'n' so that the checks can tell the two results apart: a walk that ends early
  // gives INTERNAL_SYMBOL, not the symbol of the node where it stopped.
  BinTree oneSided = node(leaf('l'), nullptr, 'n');
  EXPECT_EQ(huffmanDecodeString(oneSided, "0"), 'l');
  EXPECT_EQ(huffmanDecodeString(oneSided, "1"), INTERNAL_SYMBOL);
  EXPECT_EQ(huffmanDecodeString(oneSided, "10"), INTERNAL_SYMBOL);
  EXPECT_EQ(huffmanDecodeString(oneSided, nullptr), INTERNAL_SYMBOL);
  // A single leaf does not look at the string.
  EXPECT_EQ(huffmanDecodeString(leaf('z'), nullptr), 'z');
}

// A BitSource that plays back a string and counts its calls; past the end it gives '0'.
const char* sourceBits = "";
// playBack takes no arguments, so its position and its count live in these two variables, shared
// by the tests that decode through it.
int sourceCalls = 0;
char playBack() {
  // Counted before the end of the string is tested, so draws past the end show up in the count
  // too.
  ++sourceCalls;
  const char bit = sourceBits[0];
  if (bit == '\0') return '0';
  ++sourceBits;
  return bit;
}

int decodeBitsCounting(BinTree tree, const char* bits, unsigned char* out) {
  // Both variables must be set before decoding, or the position and count of the previous run
  // would carry over. Only the pointer is kept, so the string must outlive the call.
  sourceBits = bits;
  sourceCalls = 0;
  *out = huffmanDecodeBits(tree, playBack);
  return sourceCalls;
}

TEST(HuffmanDecodeBitsTest, DrawsExactlyTheCodesLength) {
  BinTree tree = threeLetterTree();
  auto codes = codesOf(tree);
  for (int b = 0; b < 256; ++b) {
    const std::string code = entryText(*codes, b);
    // For 'b' the stream is "011010" and exactly two draws are expected. A decoder that read ahead
    // would give the right byte but a higher count.
    const std::string stream = code + "1010";  // bits after the code are not drawn
    unsigned char got = 0;
    EXPECT_EQ(decodeBitsCounting(tree, stream.c_str(), &got), static_cast<int>(code.size())) << b;
    EXPECT_EQ(got, b);
  }
}

TEST(HuffmanDecodeBitsTest, StopsWhereTheWalkLeadsNowhere) {
  unsigned char got = 0;
  // An empty tree and a lone leaf are settled without drawing a bit. In the one-sided tree below,
  // the step into the missing child costs one draw, and the walk ends there.
  EXPECT_EQ(decodeBitsCounting(binTreeEmpty(), "1", &got), 0);
  EXPECT_EQ(got, INTERNAL_SYMBOL);
  EXPECT_EQ(decodeBitsCounting(leaf('z'), "1", &got), 0);
  EXPECT_EQ(got, 'z');
  BinTree oneSided = node(leaf('l'), nullptr, 'n');
  EXPECT_EQ(decodeBitsCounting(oneSided, "1", &got), 1);
  EXPECT_EQ(got, INTERNAL_SYMBOL);
  EXPECT_EQ(decodeBitsCounting(oneSided, "q", &got), 1);  // not '0': right
  EXPECT_EQ(got, INTERNAL_SYMBOL);
  EXPECT_EQ(decodeBitsCounting(oneSided, "0", &got), 1);
  EXPECT_EQ(got, 'l');
  // With no source to draw from, an internal root gives INTERNAL_SYMBOL rather than its own 'n'.
  EXPECT_EQ(huffmanDecodeBits(oneSided, nullptr), INTERNAL_SYMBOL);
}

}  // namespace
