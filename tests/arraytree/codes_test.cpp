// Codes over the array tree: the code table, and both decoders driven by a
// scripted bit source.
#include "arraytree/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arraytree/treewalk.h"
#include "support/same_bytes.h"
#include "tree_fixtures.h"

using namespace huff;

using treetest::ScriptedBits;
using treetest::treeOf;

namespace {

// Every entry holds "untouched", so that written entries show.
std::unique_ptr<CodeTable> markedTable() {
  auto table = std::make_unique<CodeTable>();
  for (auto& entry : *table) {
    // With '#' behind the marker, a code written without its NUL shows up: "0" would read as
    // "0ntouched", and a long one would run on into the '#' characters.
    entry.fill('#');
    std::strcpy(entry.data(), "untouched");
  }
  return table;
}

// The index is unsigned, so bytes above 127 reach entries 128 to 255. The copy ends at the first
// NUL and stays as it is when the table is written again.
std::string entry(const CodeTable& table, unsigned char byte) { return table[byte].data(); }

// The entries that differ from "untouched", as byte -> code.
std::map<int, std::string> writtenEntries(const CodeTable& table) {
  // An entry counts as written by its content alone. The empty code counts too, since "" differs
  // from the marker, and a code of '0' and '1' cannot spell it.
  std::map<int, std::string> written;
  for (int b = 0; b < 256; ++b) {
    if (entry(table, static_cast<unsigned char>(b)) != "untouched") written[b] = entry(table, static_cast<unsigned char>(b));
  }
  return written;
}

// The small example: a leaf a on the left, an inner node with the leaves c and d on the right.
arrayTree exampleTree() {
  // Each row is index, left link, byte, right link. A step left adds '0' and a step right '1', so
  // a gets "0", c "10" and d "11".
  return treeOf(0, {{0, 1, ' ', 2}, {1, NO_NODE, 'a', NO_NODE}, {2, 3, ' ', 4}, {3, NO_NODE, 'c', NO_NODE},
                    {4, NO_NODE, 'd', NO_NODE}});
}

using Decoder = char (*)(const arrayTree*, std::int16_t, BitSource);
const Decoder decoders[] = {arrayTreeDecode, arrayTreeDecodeIter};

}  // namespace

TEST(CodeTableGet, CopiesTheEntryWithItsNul) {
  auto table = markedTable();
  std::strcpy((*table)[233].data(), "0110");
  char destination[CODE_LEN];
  std::memset(destination, 'z', sizeof destination);
  EXPECT_EQ(codeTableGet(table.get(), 233, destination), destination);
  EXPECT_STREQ(destination, "0110");
  EXPECT_EQ(destination[5], 'z') << "nothing past the NUL";
}

TEST(CodeTableGet, AnEntryWithoutNulIsCutToFit) {
  auto table = markedTable();
  (*table)[7].fill('1');
  // The 16 extra characters catch an overrun. The copy may use positions 0 to 1999, with the NUL
  // at 1999, and position 2000 must stay 'z'.
  std::vector<char> destination(CODE_LEN + 16, 'z');
  codeTableGet(table.get(), 7, destination.data());
  EXPECT_EQ(std::strlen(destination.data()), static_cast<std::size_t>(CODE_LEN - 1));
  EXPECT_EQ(destination[CODE_LEN], 'z');
}

TEST(ArrayTreeMakeCodes, FromNoNodeWritesNothing) {
  const arrayTree tree = exampleTree();
  auto table = markedTable();
  arrayTreeMakeCodes(&tree, NO_NODE, table.get(), "");
  EXPECT_TRUE(writtenEntries(*table).empty());
}

TEST(ArrayTreeMakeCodes, SingleLeafGetsTheEmptyCode) {
  // A walk that starts at a leaf takes no steps, so the code has no characters and decoding asks
  // for no bits. Bits alone therefore cannot tell how often x occurs.
  const arrayTree tree = treeOf(0, {{0, NO_NODE, 'x', NO_NODE}});
  auto table = markedTable();
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'x', ""}}));
  for (Decoder decode : decoders) {
    ScriptedBits::start("1111");
    EXPECT_EQ(decode(&tree, 0, ScriptedBits::next), 'x');
    EXPECT_EQ(ScriptedBits::calls, 0U);
  }
}

TEST(ArrayTreeMakeCodes, SmallExampleTree) {
  const arrayTree tree = exampleTree();
  auto table = markedTable();
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'a', "0"}, {'c', "10"}, {'d', "11"}}));
}

TEST(ArrayTreeMakeCodes, PrefixIsTheCodeOfTheStartNode) {
  const arrayTree tree = exampleTree();
  auto table = markedTable();
  // Node 2 is one step right of the root, so its own code "1" as prefix gives its leaves the codes
  // of a full walk. The leaf a is not below it and keeps its marker.
  arrayTreeMakeCodes(&tree, 2, table.get(), "1");
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'c', "10"}, {'d', "11"}}));
}

TEST(ArrayTreeMakeCodes, PrefixMayBeAnEntryOfTheTable) {
  const arrayTree tree = treeOf(0, {{0, 1, ' ', 2}, {1, NO_NODE, 'p', NO_NODE}, {2, NO_NODE, 'q', NO_NODE}});
  auto table = markedTable();
  std::strcpy((*table)['p'].data(), "01");
  // Writing p overwrites the very characters passed as the prefix, so the prefix must be kept
  // apart before the first write. Read again after p became "010", it would give q "0101" instead
  // of "011".
  arrayTreeMakeCodes(&tree, 0, table.get(), (*table)['p'].data());
  EXPECT_EQ(entry(*table, 'p'), "010");
  EXPECT_EQ(entry(*table, 'q'), "011");
}

TEST(ArrayTreeMakeCodes, NodeByteSelectsTheEntryUnsigned) {
  // Where char is signed, 0xE9 is -23 and 0x80 is -128. As indices they would point before the
  // table; converted to unsigned char they select 233 and 128.
  const arrayTree tree = treeOf(0, {{0, 1, ' ', 2}, {1, NO_NODE, static_cast<char>(0xE9), NO_NODE},
                                    {2, NO_NODE, static_cast<char>(0x80), NO_NODE}});
  auto table = markedTable();
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{233, "0"}, {128, "1"}}));
}

TEST(ArrayTreeMakeCodes, TwoLeavesWithOneByteKeepTheLaterCode) {
  //      0
  //    1   2
  //  3  4
  const arrayTree tree = treeOf(0, {{0, 1, ' ', 2}, {1, 3, ' ', 4}, {2, NO_NODE, 's', NO_NODE},
                                    {3, NO_NODE, 's', NO_NODE}, {4, NO_NODE, 't', NO_NODE}});
  auto table = markedTable();
  // The left side is walked first: s from node 3 gets "00", t gets "01", and then s from node 2
  // replaces "00" with "1".
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'s', "1"}, {'t', "01"}}));
}

TEST(ArrayTreeMakeCodes, CodesStopWhereTheyWouldNotFit) {
  const arrayTree tree = exampleTree();
  auto table = markedTable();
  const std::string fits(CODE_LEN - 3, '1');  // + 2 steps = 1999 characters
  arrayTreeMakeCodes(&tree, 0, table.get(), fits.c_str());
  EXPECT_EQ(entry(*table, 'a'), fits + "0");
  EXPECT_EQ(entry(*table, 'c'), fits + "10");
  EXPECT_EQ(entry(*table, 'd'), fits + "11");

  table = markedTable();
  // The leaf a brings these 1998 characters to 1999, which leaves room for the NUL. A code that
  // does not fit is skipped on its own, so a is still written.
  const std::string longer(CODE_LEN - 2, '1');  // c and d would need 2000
  arrayTreeMakeCodes(&tree, 0, table.get(), longer.c_str());
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'a', longer + "0"}}));

  table = markedTable();
  const std::string full(CODE_LEN - 1, '0');
  arrayTreeMakeCodes(&tree, 1, table.get(), full.c_str());
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'a', full}})) << "a leaf takes a full prefix";
  table = markedTable();
  // The same 1999 characters fit at a leaf, which adds no step, but not from the root, where even
  // a needs one more.
  arrayTreeMakeCodes(&tree, 0, table.get(), full.c_str());
  EXPECT_TRUE(writtenEntries(*table).empty());

  // The table is still unwritten after the check above, so it serves again. These 2010 characters
  // would overflow an entry; the leaf gets nothing rather than a shortened, wrong code.
  const std::string tooLong(CODE_LEN + 10, '0');
  arrayTreeMakeCodes(&tree, 1, table.get(), tooLong.c_str());
  EXPECT_TRUE(writtenEntries(*table).empty()) << "a prefix longer than any code";
}

// The deepest sound record: 512 nodes in a chain of right children.
TEST(ArrayTreeMakeCodes, DeepestChainIsCodedAndDecodedInFull) {
  arrayTree tree = treetest::freshTree();
  for (int k = 0; k < TREE_NODES; ++k) {
    // Nodes are handed out in order from 0, so node k can name k + 1 as its right child before
    // that node exists. Node 511 gets no child and is the one leaf.
    const std::int16_t right = k + 1 < TREE_NODES ? static_cast<std::int16_t>(k + 1) : NO_NODE;
    arrayTreeNewNode(&tree, NO_NODE, k + 1 < TREE_NODES ? ' ' : 'z', right);
  }
  auto table = markedTable();
  arrayTreeMakeCodes(&tree, 0, table.get(), "");
  // 512 nodes in a row are 511 steps. No path without a cycle is longer, so with an empty prefix a
  // sound tree stays far below the limit of 1999.
  const std::string code(TREE_NODES - 1, '1');
  EXPECT_EQ(writtenEntries(*table), (std::map<int, std::string>{{'z', code}}));
  for (Decoder decode : decoders) {
    ScriptedBits::start(code);
    EXPECT_EQ(decode(&tree, 0, ScriptedBits::next), 'z');
    EXPECT_EQ(ScriptedBits::calls, code.size());
  }
}

TEST(ArrayTreeDecode, FollowsTheCodeAndCallsOncePerStep) {
  const arrayTree tree = exampleTree();
  struct Case {
    std::string bits;
    char symbol;
    std::size_t calls;
  };
  // Only '0' leads left; another character leads right, as 'x' shows: "x0" goes right, then left
  // to c. In "0111" the leaf is reached after one bit and the rest stays unread.
  const Case cases[] = {{"0", 'a', 1}, {"10", 'c', 2}, {"11", 'd', 2}, {"1x", 'd', 2}, {"x0", 'c', 2},
                        {"0111", 'a', 1}};
  for (Decoder decode : decoders) {
    for (const Case& c : cases) {
      ScriptedBits::start(c.bits);
      EXPECT_EQ(decode(&tree, 0, ScriptedBits::next), c.symbol) << c.bits;
      EXPECT_EQ(ScriptedBits::calls, c.calls) << c.bits;
    }
  }
}

namespace {

// A random tree whose inner nodes all have two children, with the given leaves.
arrayTree randomFullTree(std::mt19937& random, std::vector<char> leaves) {
  // The list must not be empty. With n leaves the tree takes 2n - 1 nodes, so 256 leaves need 511
  // of the 512.
  arrayTree tree = treetest::freshTree();
  struct Pending {
    // Points at the link that will hold this piece, either rootLink or a field inside the tree.
    // The nodes sit in a fixed array, so it stays valid as nodes are added.
    std::int16_t* link;
    std::vector<char> leaves;
  };
  std::int16_t rootLink = NO_NODE;
  std::vector<Pending> work{{&rootLink, std::move(leaves)}};
  while (!work.empty()) {
    Pending piece = std::move(work.back());
    work.pop_back();
    if (piece.leaves.size() == 1) {
      *piece.link = arrayTreeNewNode(&tree, NO_NODE, piece.leaves[0], NO_NODE);
      continue;
    }
    const std::int16_t inner = arrayTreeNewNode(&tree, NO_NODE, INTERNAL_SYMBOL, NO_NODE);
    *piece.link = inner;
    // The split lies between 1 and n - 1, so neither side is empty: five leaves give 1 to 4 on the
    // left.
    const std::size_t split = 1 + random() % (piece.leaves.size() - 1);
    work.push_back({&tree.arrayTree[inner].Left, {piece.leaves.begin(), piece.leaves.begin() + split}});
    work.push_back({&tree.arrayTree[inner].Right, {piece.leaves.begin() + split, piece.leaves.end()}});
  }
  return tree;
}

}  // namespace

TEST(ArrayTreeDecode, ConcatenatedCodesDecodeToTheSameBytes) {
  std::mt19937 random(99);
  for (int round = 0; round < 10; ++round) {
    std::vector<char> leaves;
    for (int b = 0; b < 256; ++b) leaves.push_back(static_cast<char>(b));
    std::shuffle(leaves.begin(), leaves.end(), random);
    // Leaves between 2 and 256 distinct bytes. With at least two, each code has at least one bit,
    // which the decoding loop below needs to move on.
    leaves.resize(2 + random() % 255);
    const arrayTree tree = randomFullTree(random, leaves);
    ASSERT_EQ(arrayTreeTop(&tree), 0);
    auto table = markedTable();
    arrayTreeMakeCodes(&tree, 0, table.get(), "");
    ASSERT_EQ(writtenEntries(*table).size(), leaves.size());

    std::string text;
    std::string bits;
    for (int n = 0; n < 2000; ++n) {
      const char byte = leaves[random() % leaves.size()];
      text += byte;
      bits += entry(*table, static_cast<unsigned char>(byte));
    }
    for (Decoder decode : decoders) {
      // The codes are joined without separators, because no leaf's code begins another's. A
      // decoder that takes a bit too many or too few shifts what follows, and the decoded text
      // differs.
      ScriptedBits::start(bits);
      std::string decoded;
      while (ScriptedBits::calls < bits.size()) decoded += decode(&tree, 0, ScriptedBits::next);
      EXPECT_SAME_BYTES(decoded, text);
      EXPECT_EQ(ScriptedBits::calls, bits.size());
    }
  }
}

namespace {
// A stream of '0' and '1' that its reader owns: past its end it gives '0'.
struct OwnStream {
  std::string bits;
  std::size_t at = 0;
};
char nextOfOwnStream(void* context) {
  auto* stream = static_cast<OwnStream*>(context);
  return stream->at < stream->bits.size() ? stream->bits[stream->at++] : '0';
}
}  // namespace

// Two decodings that take turns each read their own stream to its own bytes:
// the source's context, not a shared record, holds where each one stands.
TEST(ArrayTreeDecodeFrom, InterleavedStreamsKeepTheirOwnPlace) {
  const arrayTree tree = exampleTree();
  // After the first round the streams stand at 1 and 2, after the second both at 3, after the
  // third both at 5. A shared position would mix their bits.
  OwnStream first{"0" "10" "11"};   // a c d
  OwnStream second{"11" "0" "10"};  // d a c
  std::string fromFirst;
  std::string fromSecond;
  for (int round = 0; round < 3; ++round) {
    fromFirst += arrayTreeDecodeFrom(&tree, arrayTreeTop(&tree), BitReader{nextOfOwnStream, &first});
    fromSecond += arrayTreeDecodeFrom(&tree, arrayTreeTop(&tree), BitReader{nextOfOwnStream, &second});
  }
  EXPECT_EQ(fromFirst, "acd");
  EXPECT_EQ(fromSecond, "dac");
  EXPECT_EQ(first.at, first.bits.size());
  EXPECT_EQ(second.at, second.bits.size());
}

// Whole trees of random shapes, some deep enough for codes of more than 128
// steps, with the walk going back up from deep leaves to short ones: every
// code decodes to its own byte, one step a bit, and the path walk, which the
// fast kernels take their codes from, gives each leaf that code with no bit
// set past it.
TEST(ArrayTreeMakeCodes, RandomWholeTreesGiveEveryLeafTheCodeThatLeadsToIt) {
  std::mt19937 random(20);
  for (int round = 0; round < 60; ++round) {
    arrayTree tree = treetest::freshTree();
    std::vector<std::int16_t> leaves{arrayTreeNewNode(&tree, NO_NODE, ' ', NO_NODE)};
    const std::size_t leafCount = 2 + random() % 255;
    const bool deep = round % 3 == 0;
    while (leaves.size() < leafCount) {
      // Deep rounds mostly split the newest leaf, which makes long chains.
      const std::size_t pick = deep && random() % 8 != 0 ? leaves.size() - 1 : random() % leaves.size();
      const std::int16_t split = leaves[pick];
      const std::int16_t left = arrayTreeNewNode(&tree, NO_NODE, ' ', NO_NODE);
      const std::int16_t right = arrayTreeNewNode(&tree, NO_NODE, ' ', NO_NODE);
      tree.arrayTree[split].Left = left;
      tree.arrayTree[split].Right = right;
      // The old slot takes one child and the end of the list the other, chosen by chance, so long
      // chains turn left as well as right.
      leaves[pick] = random() % 2 == 0 ? left : right;
      leaves.push_back(leaves[pick] == left ? right : left);
    }
    // The position becomes the byte, so the leaves all differ. Leaf 32 gets the space that inner
    // nodes hold too: only the links can tell them apart.
    for (std::size_t k = 0; k < leaves.size(); ++k) tree.arrayTree[leaves[k]].Node = static_cast<char>(k);
    auto table = markedTable();
    arrayTreeMakeCodes(&tree, 0, table.get(), "");
    ASSERT_EQ(writtenEntries(*table).size(), leaves.size()) << "round " << round;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
      const std::string code = entry(*table, static_cast<unsigned char>(k));
      ScriptedBits::start(code);
      ASSERT_EQ(arrayTreeDecodeIter(&tree, 0, ScriptedBits::next), static_cast<char>(k)) << "round " << round;
      ASSERT_EQ(ScriptedBits::calls, code.size()) << "round " << round << ", byte " << k;
    }
    // The checks in the callback cover only leaves that the walk reaches; this count catches one
    // that it leaves out.
    std::size_t visited = 0;
    arrayTreeForEachLeaf(tree, 0, [&](const ArrayTreePathNode& leaf) {
      ++visited;
      const unsigned char byte = static_cast<unsigned char>(leaf.node.Node);
      ArrayTreePath expected{};
      const std::string code = entry(*table, byte);
      for (std::size_t step = 0; step < code.size(); ++step) {
        // Bit 0 of word 0 is the first step, and a set bit means right: "101" gives 5 in word 0,
        // and step 70 is bit 6 of word 1. The shifted 1 must be 64 bits wide, as an int could not
        // take the higher steps.
        if (code[step] == '1') expected[step / 64] |= std::uint64_t{1} << (step % 64);
      }
      EXPECT_EQ(leaf.depth, code.size()) << "round " << round << ", byte " << int{byte};
      EXPECT_EQ(leaf.path, expected) << "round " << round << ", byte " << int{byte};
    });
    EXPECT_EQ(visited, leaves.size());
  }
}
