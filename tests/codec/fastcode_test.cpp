// The table-driven kernels against the per-step operations of codes.h: the
// code table for compression, and a walk of the tree per byte, with a source
// that gives '0' past the last valid bit, for expansion.
#include "codec/fastdecode.h"
#include "codec/fastencode.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "arraytree/codes.h"
#include "arraytree/random_trees.h"
#include "arraytree/treecheck.h"
#include "arraytree/treewalk.h"
#include "codec/mytree.h"
#include "support/packing.h"
#include "support/same_bytes.h"

using namespace huff;

using fasttest::Shape;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Bits = std::vector<std::uint8_t>;  // one 0 or 1 per stream bit

Bytes referencePacked(const arrayTree& tree, const Bytes& text) {
  auto table = std::make_unique<CodeTable>();
  arrayTreeMakeCodes(&tree, arrayTreeTop(&tree), table.get(), "");
  Bits bits;
  for (const std::uint8_t byte : text) {
    for (const char* c = (*table)[byte].data(); *c != '\0'; ++c) bits.push_back(*c == '0' ? 0 : 1);
  }
  return testsupport::packedStream(bits);
}

// The source of arrayTreeDecodeIter takes no argument, so the stream it reads lies here.
const Bits* sourceBits = nullptr;
std::size_t sourceAt = 0;
std::size_t sourceEnd = 0;
char nextSourceBit() {
  if (sourceAt >= sourceEnd) return '0';
  return (*sourceBits)[sourceAt++] != 0 ? '1' : '0';
}

// One byte for every code that begins before validBits; codes cut short go on with '0'.
Bytes referenceDecoded(const arrayTree& tree, const Bits& bits, std::size_t validBits) {
  sourceBits = &bits;
  sourceAt = 0;
  sourceEnd = validBits;
  Bytes text;
  while (sourceAt < validBits) {
    text.push_back(static_cast<std::uint8_t>(arrayTreeDecodeIter(&tree, arrayTreeTop(&tree), nextSourceBit)));
  }
  return text;
}

// Encodes through spans of random sizes, the least room included.
Bytes fastPacked(const FastEncoder& encoder, const Bytes& text, std::mt19937* rng, int* missing = nullptr,
                 std::size_t* consumed = nullptr) {
  Bytes packed;
  FastBitWriter writer;
  std::size_t at = 0;
  if (missing != nullptr) *missing = -1;
  while (at < text.size()) {
    const std::size_t take = std::min<std::size_t>(text.size() - at, 1 + (*rng)() % 5000);
    Bytes out(FAST_ENCODE_MIN_ROOM + (*rng)() % 3 * ((*rng)() % 2000));
    const FastEncodeResult coded = fastEncode(&encoder, &writer, std::span(text).subspan(at, take), out);
    packed.insert(packed.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(coded.produced));
    at += coded.consumed;
    if (coded.missing >= 0) {
      if (missing != nullptr) *missing = coded.missing;
      break;
    }
  }
  if (consumed != nullptr) *consumed = at;
  std::uint8_t ending[2];
  const std::size_t endingSize = fastEncodeFinish(&writer, ending);
  packed.insert(packed.end(), ending, ending + endingSize);
  return packed;
}

// Decodes the first validBits bits in three calls split at random points and
// through small output spans, from a buffer just as long as the decoder may read.
Bytes fastDecoded(const FastDecoder& decoder, const Bits& bits, std::size_t validBits, std::mt19937* rng) {
  Bytes data(fastDecodeReach(validBits), 0);
  for (std::size_t k = 0; k < validBits; ++k) data[k / 8] |= static_cast<std::uint8_t>(bits[k] << (k % 8));
  std::array<std::uint64_t, 3> stops{(*rng)() % (validBits + 1), (*rng)() % (validBits + 1), validBits};
  std::sort(stops.begin(), stops.end());
  Bytes text;
  std::uint64_t bit = 0;
  for (const std::uint64_t stop : stops) {
    while (bit < stop) {
      Bytes out(FAST_DECODE_MIN_ROOM + (*rng)() % 2 * ((*rng)() % 3000));
      const FastDecodeResult decoded = fastDecode(&decoder, data.data(), bit, stop, out);
      EXPECT_GT(decoded.endBit, bit);
      bit = decoded.endBit;
      text.insert(text.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(decoded.produced));
    }
  }
  return text;
}

struct TreeCase {
  std::string name;
  arrayTree tree;
  std::vector<std::uint8_t> leafBytes;  // the byte values that have a leaf
};

std::vector<TreeCase> treeCases(std::mt19937* rng) {
  std::vector<TreeCase> cases;
  const auto add = [&](const std::string& name, const std::vector<std::uint8_t>& symbols, Shape shape) {
    TreeCase c{name + " of " + std::to_string(symbols.size()) + " leaves", fasttest::randomTree(symbols, shape, rng),
               {}};
    std::array<bool, 256> present{};
    arrayTreeLeafSymbols(&c.tree, &present);
    for (int b = 0; b < 256; ++b) {
      if (present[b]) c.leafBytes.push_back(static_cast<std::uint8_t>(b));
    }
    cases.push_back(c);
  };
  for (const std::size_t leaves : {2, 3, 5, 17, 64, 200, 255, 256}) {
    add("random tree", fasttest::distinctSymbols(leaves, rng), Shape::Random);
    add("chain", fasttest::distinctSymbols(leaves, rng), Shape::Chain);
    add("random tree with repeated bytes", fasttest::repeatingSymbols(leaves, rng), Shape::Random);
  }
  for (int extra = 0; extra < 20; ++extra) {
    add("random tree", fasttest::distinctSymbols(2 + (*rng)() % 255, rng), Shape::Random);
  }
  // The built-in tree, whose tables are made once for the process, and trees
  // that differ from it in one place only, which must not be given them.
  const auto addNear = [&](const std::string& name, const arrayTree& tree) {
    TreeCase c{name, tree, {}};
    for (int b = 0; b < 256; ++b) c.leafBytes.push_back(static_cast<std::uint8_t>(b));
    cases.push_back(c);
  };
  addNear("the built-in tree", mytree_data);
  // The leaves the root reaches: a free node has no links either, and two
  // leaves of one byte would leave another byte without a code.
  std::vector<std::int16_t> leaves;
  arrayTreeForEachLeaf(mytree_data, arrayTreeTop(&mytree_data),
                       [&](const ArrayTreePathNode& leaf) { leaves.push_back(leaf.index); });
  arrayTree swapped = mytree_data;
  std::swap(swapped.arrayTree[leaves.front()].Node, swapped.arrayTree[leaves.back()].Node);
  addNear("the built-in tree with two leaves swapped", swapped);
  arrayTree mirrored = mytree_data;
  std::swap(mirrored.arrayTree[mirrored.topNode].Left, mirrored.arrayTree[mirrored.topNode].Right);
  addNear("the built-in tree with the root's links swapped", mirrored);
  return cases;
}

}  // namespace

TEST(FastEncode, WritesWhatTheCodeTableSpells) {
  std::mt19937 rng(20240601);
  for (const TreeCase& c : treeCases(&rng)) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(arrayTreeCheck(&c.tree).failed());
    auto encoder = std::make_unique<FastEncoder>();
    fastEncoderInit(encoder.get(), &c.tree);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}}) {
      const Bytes text = fasttest::skewedText(c.leafBytes, size, &rng);
      ASSERT_SAME_BYTES(fastPacked(*encoder, text, &rng), referencePacked(c.tree, text)) << size << " bytes";
    }
  }
}

TEST(FastEncode, PacksBitsAndTrailerAsTheBitFile) {
  // a is 0 and b is 1, so every text spells its own bits.
  std::mt19937 rng(7);
  const arrayTree tree = fasttest::randomTree(std::vector<std::uint8_t>{'a', 'b'}, Shape::Random, &rng);
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &tree);
  const struct {
    std::string text;
    Bytes packed;
  } cases[] = {
      {"", {8}},
      {"bab", {0x05, 3}},
      {"bbaaaaab", {0x83, 8}},
      {"baaaaaaab", {0x01, 0x01, 1}},
      {"bbaa", {0x03, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fastPacked(*encoder, Bytes(c.text.begin(), c.text.end()), &rng), c.packed) << '"' << c.text << '"';
  }
}

TEST(FastEncode, StopsAtTheFirstByteWithoutLeaf) {
  std::mt19937 rng(99);
  const std::vector<std::uint8_t> symbols{'x', 'y', 'x', 'z'};
  const arrayTree tree = fasttest::randomTree(symbols, Shape::Random, &rng);
  auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), &tree);
  for (const std::size_t at : {0, 1, 3, 4, 2998}) {
    Bytes text = fasttest::skewedText(std::vector<std::uint8_t>{'x', 'y', 'z'}, 3000, &rng);
    text[at] = 0xE9;
    text.back() = 'q';
    int missing = 0;
    std::size_t consumed = 0;
    const Bytes packed = fastPacked(*encoder, text, &rng, &missing, &consumed);
    EXPECT_EQ(missing, 0xE9);
    EXPECT_EQ(consumed, at);
    EXPECT_SAME_BYTES(packed, referencePacked(tree, Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at))));
  }
}

TEST(FastDecode, DecodesAsAWalkPerByteUpToTheLastValidBit) {
  std::mt19937 rng(31337);
  for (const TreeCase& c : treeCases(&rng)) {
    SCOPED_TRACE(c.name);
    auto decoder = std::make_unique<FastDecoder>();
    fastDecoderInit(decoder.get(), &c.tree);
    for (int round = 0; round < 12; ++round) {
      Bits bits;
      if (round % 2 == 0) {
        // Arbitrary bits: codes of any length, and the last one mostly cut short.
        bits.resize(1 + rng() % (round < 6 ? 70 : 6000));
        for (std::uint8_t& bit : bits) bit = static_cast<std::uint8_t>(rng() % 2);
      } else {
        // Real codes, cut at a random point.
        const Bytes packed = referencePacked(c.tree, fasttest::skewedText(c.leafBytes, 1 + rng() % 2000, &rng));
        for (std::size_t k = 0; k < 8 * (packed.size() - 1); ++k) bits.push_back((packed[k / 8] >> (k % 8)) & 1);
      }
      const std::size_t validBits = 1 + rng() % bits.size();
      SCOPED_TRACE(std::to_string(validBits) + " of " + std::to_string(bits.size()) + " bits");
      ASSERT_EQ(fastDecoded(*decoder, bits, validBits, &rng), referenceDecoded(c.tree, bits, validBits));
      ASSERT_EQ(fastDecoded(*decoder, bits, bits.size(), &rng), referenceDecoded(c.tree, bits, bits.size()));
    }
  }
}
