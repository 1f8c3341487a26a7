// A frame's decoder set up straight from its code lengths must be the decoder
// of the canonical tree of those lengths, which a frame reader would
// otherwise build first: the same tables entry for entry (so the same
// decoding of any bits, long codes included), over lengths of 1 to 255 bits,
// and the same refusal as the lengths' own check of lengths that make no
// whole tree.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arraytree/random_trees.h"
#include "codec/fastdecode.h"
#include "huffman/bytecount.h"
#include "hz/lengths.h"
#include "huffman/codelengths.h"
#include "support/english_text.h"

using namespace huff;

namespace {

struct NamedLengths {
  std::string name;
  CodeLengths lengths;
};

CodeLengths lengthsOfTree(std::span<const std::uint8_t> symbols, fasttest::Shape shape, std::mt19937* rng) {
  return codeLengthsOfTree(fasttest::randomTree(symbols, shape, rng));
}

std::vector<NamedLengths> soundLengths() {
  std::mt19937 rng(2112);
  std::vector<NamedLengths> all;
  CodeLengths two{};
  two[0] = 1;
  two[255] = 1;
  all.push_back({"two codes of one bit", two});
  CodeLengths flat{};
  flat.fill(8);
  all.push_back({"every byte 8 bits", flat});
  // One code of each length from 1 to 254, and two of 255: the deepest tree.
  all.push_back({"chain of 256", lengthsOfTree(fasttest::distinctSymbols(256, &rng), fasttest::Shape::Chain, &rng)});
  all.push_back({"chain of 20", lengthsOfTree(fasttest::distinctSymbols(20, &rng), fasttest::Shape::Chain, &rng)});
  for (const std::size_t leaves : {3, 17, 100, 256, 256, 256}) {
    all.push_back({"random tree of " + std::to_string(leaves),
                   lengthsOfTree(fasttest::distinctSymbols(leaves, &rng), fasttest::Shape::Random, &rng)});
  }
  // Frames of English-like text: most codes fit the index, the rare bytes a
  // few bits past it.
  const std::vector<std::uint8_t> text = testtext::englishLikeText(1 << 20, 3);
  for (const std::size_t frame : {std::size_t{1} << 10, std::size_t{1} << 14, std::size_t{1} << 20}) {
    FrequencyTable counts{};
    byteCountAdd(&counts, std::span(text).first(frame));
    all.push_back({"frame of " + std::to_string(frame) + " bytes", hzOptimalLengths(counts)});
  }
  for (const NamedLengths& named : all) EXPECT_FALSE(codeLengthsCheck(named.lengths).failed()) << named.name;
  return all;
}

std::unique_ptr<FastDecoder> treeDecoder(const CodeLengths& lengths) {
  arrayTree tree;
  hzCanonicalTree(lengths, &tree);
  auto decoder = std::make_unique<FastDecoder>();
  fastDecoderInit(decoder.get(), &tree);
  return decoder;
}

TEST(LengthsDecoder, IsTheDecoderOfTheCanonicalTree) {
  for (const NamedLengths& named : soundLengths()) {
    SCOPED_TRACE(named.name);
    const std::unique_ptr<FastDecoder> expected = treeDecoder(named.lengths);
    auto decoder = std::make_unique<FastDecoder>();
    ASSERT_TRUE(fastDecoderInitLengths(decoder.get(), named.lengths));
    EXPECT_EQ(decoder->table, expected->table);
    EXPECT_EQ(decoder->single, expected->single);
    EXPECT_EQ(decoder->longTables, expected->longTables);
    EXPECT_EQ(decoder->longEntries, expected->longEntries);
  }
}

// A decoder that is set up again, as a frame reader's is for frame after
// frame, holds nothing of the lengths before.
TEST(LengthsDecoder, SetUpAgainDecodesAsNew) {
  const std::vector<NamedLengths> all = soundLengths();
  auto reused = std::make_unique<FastDecoder>();
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const NamedLengths& named = all[rng() % all.size()];
    SCOPED_TRACE(named.name);
    ASSERT_TRUE(fastDecoderInitLengths(reused.get(), named.lengths));
    const std::unique_ptr<FastDecoder> fresh = treeDecoder(named.lengths);
    std::vector<std::uint8_t> bits(4096 + fastDecodeReach(8 * 4096), 0);
    for (std::size_t k = 0; k < 4096; ++k) bits[k] = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> once(8 * 4096 + FAST_DECODE_MIN_ROOM);
    std::vector<std::uint8_t> again(once.size());
    const FastDecodeResult expected = fastDecode(fresh.get(), bits.data(), 0, 8 * 4096, once);
    const FastDecodeResult decoded = fastDecode(reused.get(), bits.data(), 0, 8 * 4096, again);
    ASSERT_EQ(decoded.endBit, expected.endBit);
    ASSERT_EQ(decoded.produced, expected.produced);
    ASSERT_EQ(once, again);
  }
}

TEST(LengthsDecoder, RefusesWhatIsNoWholeTree) {
  const auto lengthsOf = [](std::initializer_list<std::pair<int, int>> codes) {
    CodeLengths lengths{};
    for (const auto& [byte, length] : codes) lengths[static_cast<std::size_t>(byte)] = length;
    return lengths;
  };
  CodeLengths flatOneShort{};
  flatOneShort.fill(8);
  flatOneShort[40] = 7;
  CodeLengths flatOneLong = flatOneShort;
  flatOneLong[40] = 9;
  std::mt19937 rng(8);
  CodeLengths chainWithHole = lengthsOfTree(fasttest::distinctSymbols(256, &rng), fasttest::Shape::Chain, &rng);
  for (int& length : chainWithHole) {
    if (length == 255) {
      length = 0;
      break;
    }
  }
  const struct {
    const char* name;
    CodeLengths lengths;
  } cases[] = {
      {"no codes", CodeLengths{}},
      {"one code", lengthsOf({{7, 1}})},
      {"three codes of one bit", lengthsOf({{1, 1}, {2, 1}, {3, 1}})},
      {"a hole after the last code", lengthsOf({{1, 1}, {2, 2}})},
      {"a code of 256 bits", lengthsOf({{1, 1}, {2, 256}})},
      {"a negative length", lengthsOf({{1, 1}, {2, 1}, {3, -1}})},
      {"one code too short", flatOneShort},
      {"one code too long", flatOneLong},
      {"the deepest tree without one of its codes", chainWithHole},
  };
  for (const auto& c : cases) {
    auto decoder = std::make_unique<FastDecoder>();
    EXPECT_FALSE(fastDecoderInitLengths(decoder.get(), c.lengths)) << c.name;
    EXPECT_TRUE(codeLengthsCheck(c.lengths).failed()) << c.name;
  }

  // Sound lengths with one length moved or dropped: accepted exactly when
  // the check of stored lengths accepts them.
  auto decoder = std::make_unique<FastDecoder>();
  for (const NamedLengths& named : soundLengths()) {
    for (int round = 0; round < 200; ++round) {
      CodeLengths changed = named.lengths;
      int& length = changed[rng() % 256];
      length = rng() % 4 == 0 ? 0 : std::max(0, length + static_cast<int>(rng() % 5) - 2);
      ASSERT_EQ(fastDecoderInitLengths(decoder.get(), changed), !codeLengthsCheck(changed).failed()) << named.name;
    }
  }
}

}  // namespace
