// The fast engine on a crew of threads against the per-bit engine: the same
// inputs, every output byte and every outcome compared, with 1, 2, 3 and 15
// threads whatever the machine, and chunks small enough that every input
// crosses many chunk borders.  The trees give codes of one bit (every chunk
// border at each bit offset of a byte), codes of 1 to 255 bits (a chain, so
// long codes cross the borders), a Huffman tree of English-like text, and
// trees whose decoding never falls into step from a byte border: all codes a
// multiple of 3 bits long.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "arraytree/random_trees.h"
#include "arraytree/treecheck.h"
#include "codec/engine.h"
#include "codec/engine_files.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/fastengine.h"
#include "codec/fasttuning.h"
#include "codec/mytree.h"
#include "huffman/build.h"
#include "huffman/bytecount.h"
#include "reference/bitengine.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

using namespace huff;

namespace {

using Bytes = std::vector<std::uint8_t>;
using huff::FastTuning;

constexpr unsigned THREAD_COUNTS[] = {1, 2, 3, 15};

using enginetest::readFile;
using enginetest::writeFile;
using fasttest::treeOfLengths;

arrayTree treeOfCounts(const FrequencyTable& counts) {
  arrayTree tree{};
  arrayTreeInit(&tree);
  huffmanToArrayTree(huffmanBuild(&counts), &tree);
  return tree;
}

struct NamedTree {
  std::string name;
  arrayTree tree;
};

std::vector<NamedTree> trees() {
  std::mt19937 rng(99);
  std::vector<NamedTree> all;
  all.push_back({"one bit per byte", treeOfLengths({1, 1})});
  all.push_back({"deepest chain", fasttest::randomTree(fasttest::distinctSymbols(256, &rng), fasttest::Shape::Chain, &rng)});
  FrequencyTable counts{};
  byteCountAdd(&counts, testtext::englishLikeText(1 << 18, 5));
  for (std::int64_t& count : counts) count += 1;  // every byte a leaf, the rare ones deep
  all.push_back({"tree of English-like text", treeOfCounts(counts)});
  all.push_back({"built-in tree", mytree_data});
  all.push_back({"codes of 3 bits", treeOfLengths(std::vector<int>(8, 3))});
  all.push_back({"codes of 3 and 6 bits", treeOfLengths({3, 3, 3, 3, 3, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6})});
  all.push_back({"codes of 8 bits", treeOfLengths(std::vector<int>(256, 8))});
  for (const NamedTree& named : all) EXPECT_FALSE(arrayTreeCheck(&named.tree).failed()) << named.name;
  return all;
}

std::vector<std::uint8_t> leafBytes(const arrayTree& tree) {
  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(&tree, &present);
  std::vector<std::uint8_t> bytes;
  for (int b = 0; b < 256; ++b) {
    if (present[b]) bytes.push_back(static_cast<std::uint8_t>(b));
  }
  return bytes;
}

// A text that the tree can code: English-like where every byte has a leaf,
// else skewed over the tree's bytes.
Bytes textFor(const arrayTree& tree, std::size_t size, std::mt19937* rng) {
  const std::vector<std::uint8_t> bytes = leafBytes(tree);
  if (bytes.size() == 256) return testtext::englishLikeText(size, (*rng)());
  return fasttest::skewedText(bytes, size, rng);
}

class SplitTest : public enginetest::ScratchFolderTest {
 protected:
  // The tuned engine on an input file; the output as it reached its file.
  Failure runTuned(const arrayTree& tree, bool compressing, const std::string& input, const FastTuning& tuning,
                        Bytes* output) {
    std::FILE* in = std::fopen(input.c_str(), "rb");
    std::FILE* out = std::fopen(path("tuned.out").c_str(), "wb");
    const Failure outcome = compressing ? huff::fastCompressTuned(&tree, in, out, nullptr, tuning)
                                             : huff::fastExpandTuned(&tree, in, out, nullptr, tuning);
    std::fclose(in);
    std::fclose(out);
    *output = readFile(path("tuned.out"));
    return outcome;
  }

  // The per-bit engine once, then every thread count with these chunk sizes.
  void expectSameAsBitEngine(const arrayTree& tree, bool compressing, const Bytes& input, FastTuning tuning,
                             const std::string& what) {
    writeFile(path("in"), input);
    std::filesystem::remove(path("bit.out"));
    const Failure bit = compressing ? bitEngine.compress(&tree, path("in").c_str(), path("bit.out").c_str(), 0, nullptr)
                                         : bitEngine.expand(&tree, path("in").c_str(), path("bit.out").c_str(), 0, nullptr);
    const Bytes expected = readFile(path("bit.out"));
    for (const unsigned threads : THREAD_COUNTS) {
      SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
      tuning.threads = threads;
      Bytes got;
      const Failure fast = runTuned(tree, compressing, path("in"), tuning, &got);
      EXPECT_EQ(fast.code, bit.code);
      EXPECT_EQ(fast.symbol, bit.symbol);
      if (bit.code == Failed::None) {
        EXPECT_SAME_BYTES(got, expected);
      }
    }
  }
};

}  // namespace

TEST_F(SplitTest, CompressesAsTheBitEngine) {
  std::mt19937 rng(2024);
  // 65-byte chunks of one-bit codes start at every bit offset of a byte in
  // turn; the other sizes leave a short last chunk, and blocks of several
  // chunks carry their last bits into the next block.
  for (const NamedTree& named : trees()) {
    for (const std::size_t chunk : {std::size_t{64}, std::size_t{65}, std::size_t{1000}, std::size_t{4099}}) {
      for (const std::size_t size : {chunk - 1, 2 * chunk, 7 * chunk + 3, 40 * chunk + 1}) {
        const Bytes text = textFor(named.tree, size, &rng);
        expectSameAsBitEngine(named.tree, true, text, FastTuning{1, chunk, 64, 64},
                              named.name + ", chunks of " + std::to_string(chunk) + ", " + std::to_string(size) + " bytes");
      }
    }
  }
}

TEST_F(SplitTest, CompressesCodesTooLongForOneBlockAndStopsAtAByteWithoutALeaf) {
  std::mt19937 rng(7);
  const std::vector<NamedTree> all = trees();
  // The chain's deepest byte takes 255 bits: a chunk of 6000 of them outgrows
  // a 128 KiB output block, between chunks of short codes.
  const arrayTree& chain = all[1].tree;
  FastEncoder encoder;
  fastEncoderInit(&encoder, &chain);
  const auto deepest = static_cast<std::uint8_t>(
      std::max_element(encoder.length.begin(), encoder.length.end()) - encoder.length.begin());
  ASSERT_EQ(encoder.length[deepest], FAST_CODE_MAX_BITS);
  Bytes text = textFor(chain, 6000, &rng);
  text.insert(text.end(), 6000, deepest);
  const Bytes more = textFor(chain, 6001, &rng);
  text.insert(text.end(), more.begin(), more.end());
  expectSameAsBitEngine(chain, true, text, FastTuning{1, 6000, 64, 64}, "a chunk of 255-bit codes");

  // A byte without a leaf, in the sixth chunk of the second block.
  const arrayTree& lacking = all[4].tree;
  Bytes withStranger = textFor(lacking, 20000, &rng);
  withStranger[3 * 1000 + 5 * 100 + 17] = 'w';
  withStranger[19000] = 'v';
  expectSameAsBitEngine(lacking, true, withStranger, FastTuning{1, 100, 64, 64}, "a byte without a leaf");
}

TEST_F(SplitTest, ExpandsAsTheBitEngine) {
  std::mt19937 rng(31);
  for (const NamedTree& named : trees()) {
    // What the tree packs, and random bytes, which are a valid packed file
    // for any tree; both end with each kind of trailer.
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const std::size_t size : {std::size_t{3000}, std::size_t{50000}}) {
      writeFile(path("text"), textFor(named.tree, size, &rng));
      ASSERT_EQ(fastEngine.compress(&named.tree, path("text").c_str(), path("packed").c_str(), 0, nullptr).code,
                Failed::None);
      inputs.emplace_back("packed text of " + std::to_string(size) + " bytes", readFile(path("packed")));
    }
    for (const int trailer : {0, 3, 8, 200}) {
      Bytes random(20000 + static_cast<std::size_t>(trailer));
      for (std::uint8_t& byte : random) byte = static_cast<std::uint8_t>(rng());
      random.back() = static_cast<std::uint8_t>(trailer);
      inputs.emplace_back("random bytes, trailer " + std::to_string(trailer), random);
    }
    for (const auto& [what, packed] : inputs) {
      // Chunk sizes that cut the stream at every kind of place, windows too
      // short to fall into step and long enough for any tree here.
      for (const std::size_t chunk : {std::size_t{64}, std::size_t{65}, std::size_t{777}}) {
        for (const std::size_t window : {std::size_t{16}, std::size_t{4096}}) {
          expectSameAsBitEngine(named.tree, false, packed, FastTuning{1, 64, chunk, window},
                                named.name + ", " + what + ", chunks of " + std::to_string(chunk) + ", window " +
                                    std::to_string(window));
        }
      }
    }
  }
}

TEST_F(SplitTest, DefaultSizesRoundTripALargeText) {
  // Several blocks of the engine's own sizes, on 2 and 3 threads.
  const Bytes text = testtext::englishLikeText(std::size_t{9} << 20, 3);
  writeFile(path("text"), text);
  for (const unsigned threads : {2u, 3u}) {
    SCOPED_TRACE(threads);
    Bytes packed;
    ASSERT_EQ(runTuned(mytree_data, true, path("text"), huff::fastTuningFor(threads), &packed).code,
              Failed::None);
    Bytes single;
    ASSERT_EQ(runTuned(mytree_data, true, path("text"), huff::fastTuningFor(1), &single).code, Failed::None);
    EXPECT_SAME_BYTES(packed, single);
    writeFile(path("packed"), packed);
    Bytes back;
    ASSERT_EQ(runTuned(mytree_data, false, path("packed"), huff::fastTuningFor(threads), &back).code,
              Failed::None);
    EXPECT_SAME_BYTES(back, text);
  }
}
