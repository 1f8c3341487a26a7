// The fast engine against the per-bit engine: the same inputs through both,
// every output byte and every outcome compared.  The sizes sit on the block
// borders of both: the bit file's 1024-byte buffer, the fast engine's
// 128 KiB blocks, and the 10000-byte text buffer of the per-bit expansion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arraytree/random_trees.h"
#include "arraytree/treecheck.h"
#include "codec/engine.h"
#include "codec/engine_files.h"
#include "codec/fastengine.h"
#include "codec/fasttuning.h"
#include "codec/mytree.h"
#include "huffman/build.h"
#include "huffman/bytecount.h"
#include "reference/bitengine.h"
#include "support/english_text.h"
#include "support/printers.h"
#include "support/same_bytes.h"

using namespace huff;

using fasttest::Shape;

namespace {

using Bytes = std::vector<std::uint8_t>;

// These copies give the borders one type, std::size_t. The loops below run over braced lists that
// mix std::size_t{0} with FAST_BLOCK - 2 and the like, and such a list compiles only when its
// elements share one type.
constexpr std::size_t FAST_BLOCK = FAST_PACKED_BLOCK;
constexpr std::size_t TEXT_BLOCK = FAST_TEXT_BLOCK;
constexpr std::size_t BIT_FILE_BUFFER = BITFILE_BUFFER;
constexpr std::size_t TEXT_BUFFER_BYTES = TEXT_BUFFER;

using enginetest::readFile;
using enginetest::writeFile;

// The whole failure has to match, not just its code: error holds the errno value, or 0 where no
// system call failed, and symbol the byte that had no leaf, or -1.
bool sameOutcome(const Failure& a, const Failure& b) {
  return a.code == b.code && a.error == b.error && a.symbol == b.symbol;
}

// Two leaves, 'a' on the Left and 'b' on the Right: one byte per valid bit, so
// an expansion shows exactly how many bits the engine took as valid.
arrayTree bitPerByteTree() {
  arrayTree tree{};
  arrayTreeInit(&tree);
  // The node's fields are Left, symbol and Right, so the root points to nodes 1 and 2. The leaves
  // have NO_NODE on both sides.
  tree.arrayTree[0] = arrayTreeNode{1, INTERNAL_SYMBOL, 2};
  tree.arrayTree[1] = arrayTreeNode{NO_NODE, 'a', NO_NODE};
  tree.arrayTree[2] = arrayTreeNode{NO_NODE, 'b', NO_NODE};
  tree.topNode = 0;
  // Nodes 0 to 2 are taken, so the next free one is 3. A node added above must move this too.
  tree.firstFreeNode = 3;
  return tree;
}

// Goes through the program's own tree building, so the engines also run on trees of the kind that
// real counts give, not only on random shapes.
arrayTree treeOfCounts(const FrequencyTable& counts) {
  arrayTree tree{};
  arrayTreeInit(&tree);
  huffmanToArrayTree(huffmanBuild(&counts), &tree);
  return tree;
}

// Each byte is the low eight bits of one draw. The tests seed their generator with a constant, so
// a failing case comes back on the next run, but adding or moving a draw changes the data of the
// cases after it.
Bytes randomBytes(std::size_t size, std::mt19937* rng) {
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>((*rng)());
  return bytes;
}

// Random data bytes, then the trailer: size bytes in all.
Bytes packedFile(std::size_t size, int trailer, std::mt19937* rng) {
  // size must be at least 1, because size - 1 would wrap around at 0. A size of 2 gives one data
  // byte and the trailer.
  Bytes packed = randomBytes(size - 1, rng);
  packed.push_back(static_cast<std::uint8_t>(trailer));
  return packed;
}

// The name does more than label a failure: the expansion tests choose their trees by comparing it,
// so a tree renamed in trees() alone would drop out of them without any test failing.
struct NamedTree {
  std::string name;
  arrayTree tree;
};

// The per-bit engine serves as the reference here. The helpers write one input file, run both
// engines on it and compare what comes out, so a case needs no expected bytes of its own.
class FastEngineTest : public enginetest::ScratchFolderTest {
 protected:
  // Runs one direction with both engines from the same input file; each writes its own output.
  void expectSameCompression(const arrayTree& tree, const Bytes& text, const std::string& what) {
    // The input and output names are the same in each call, so a case overwrites the one before
    // it, and a test may read fast.huf afterwards to look at the latest run.
    writeFile(path("in.txt"), text);
    expectSameRun(tree, true, path("in.txt"), path("bit.huf"), path("fast.huf"), what);
  }
  void expectSameExpansion(const arrayTree& tree, const Bytes& packed, const std::string& what) {
    writeFile(path("in.huf"), packed);
    expectSameRun(tree, false, path("in.huf"), path("bit.txt"), path("fast.txt"), what);
  }
  void expectSameRun(const arrayTree& tree, bool compressing, const std::string& input, const std::string& bitOutput,
                     const std::string& fastOutput, const std::string& what) {
    SCOPED_TRACE(what);
    // Files left by an earlier case would make the comparison of existence below meaningless, and
    // could pass for the output of a run that wrote nothing.
    std::filesystem::remove(bitOutput);
    std::filesystem::remove(fastOutput);
    const auto run = [&](const CodecEngine& engine, const std::string& output) {
      return compressing ? engine.compress(&tree, input.c_str(), output.c_str(), 0, nullptr)
                         : engine.expand(&tree, input.c_str(), output.c_str(), 0, nullptr);
    };
    // The reference runs first, and both engines read the same unchanged input. The null progress
    // pointer means that nothing is reported.
    const Failure bit = run(bitEngine, bitOutput);
    const Failure fast = run(fastEngine, fastOutput);
    EXPECT_TRUE(sameOutcome(bit, fast)) << "bit: " << testing::PrintToString(bit)
                                        << "; fast: " << testing::PrintToString(fast);
    // This is checked after failures too: the engines must agree on whether a failed run leaves an
    // output file behind.
    EXPECT_EQ(std::filesystem::exists(bitOutput), std::filesystem::exists(fastOutput));
    // Looking at one code is enough, since a differing outcome has already been reported above.
    // After a failure the contents are not compared, so the engines may differ in how much they
    // had written by then.
    if (bit.code == Failed::None) {
      EXPECT_SAME_BYTES(readFile(bitOutput), readFile(fastOutput));
    }
  }

  std::vector<NamedTree> trees(std::mt19937* rng) const {
    std::vector<NamedTree> all{{"built-in tree", mytree_data}, {"bit per byte", bitPerByteTree()}};
    FrequencyTable counts{};
    // About a third of the byte values get a count of 0, the others a count below 100000, which
    // gives codes of uneven length.
    for (std::int64_t& count : counts) count = (*rng)() % 3 == 0 ? 0 : (*rng)() % 100000;
    all.push_back({"tree of random counts", treeOfCounts(counts)});
    FrequencyTable textCounts{};
    byteCountAdd(&textCounts, testtext::englishLikeText(1 << 20));
    all.push_back({"tree of English-like text", treeOfCounts(textCounts)});
    // With 256 leaves a binary tree can be at most 255 links deep, so this shape brings codes far
    // longer than a 64-bit word.
    all.push_back({"deepest chain", fasttest::randomTree(fasttest::distinctSymbols(256, rng), Shape::Chain, rng)});
    all.push_back({"random tree", fasttest::randomTree(fasttest::distinctSymbols(97, rng), Shape::Random, rng)});
    // A broken tree would make the comparisons worthless, so each is checked first. It has to be
    // EXPECT: an ASSERT returns without a value, which does not compile in a function that returns
    // a vector.
    for (const NamedTree& named : all) EXPECT_FALSE(arrayTreeCheck(&named.tree).failed()) << named.name;
    return all;
  }
};

}  // namespace

TEST_F(FastEngineTest, CompressesAsTheBitEngine) {
  std::mt19937 rng(4242);
  for (const NamedTree& named : trees(&rng)) {
    std::array<bool, 256> present{};
    // The text may hold only bytes that have a leaf, since any other byte ends a compression with
    // NoCode. The leaves are therefore read back from the tree itself.
    arrayTreeLeafSymbols(&named.tree, &present);
    std::vector<std::uint8_t> leafBytes;
    for (int b = 0; b < 256; ++b) {
      if (present[b]) leafBytes.push_back(static_cast<std::uint8_t>(b));
    }
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000},
                                   FAST_BLOCK - 2, FAST_BLOCK, FAST_BLOCK + 1, 2 * FAST_BLOCK + 2,
                                   TEXT_BLOCK - 1, TEXT_BLOCK, TEXT_BLOCK + 1}) {
      // English-like text is used only with trees that have a leaf for all 256 byte values, so
      // none of its bytes can lack a code. The other trees, and sizes up to 2, get text drawn from
      // the tree's own leaves.
      const Bytes text = leafBytes.size() == 256 && size > 2 ? testtext::englishLikeText(size)
                                                             : fasttest::skewedText(leafBytes, size, &rng);
      expectSameCompression(named.tree, text, named.name + ", " + std::to_string(size) + " bytes");
    }
  }
  // With one bit per byte, the packed file's size is set exactly.
  const arrayTree tree = bitPerByteTree();
  // One byte of the packed size is the trailer and one is the last data byte, which holds lastBits
  // bits. For a packed size of 1022 and 7 last bits, the text has 8 * 1020 + 7 = 8167 bytes: 1020
  // full bytes, one of 7 bits, and the trailer.
  for (const std::size_t packedSize : {BIT_FILE_BUFFER - 2, BIT_FILE_BUFFER - 1, BIT_FILE_BUFFER, BIT_FILE_BUFFER + 1,
                                       FAST_BLOCK - 1, FAST_BLOCK, FAST_BLOCK + 1}) {
    for (const std::size_t lastBits : {1, 7, 8}) {
      // Sizes near the fast engine's block need eight text bytes for each packed byte, so they run
      // with one fill of the last byte only.
      if (packedSize > FAST_BLOCK / 2 && lastBits != 7) continue;
      const Bytes text = fasttest::skewedText(std::vector<std::uint8_t>{'a', 'b'}, 8 * (packedSize - 2) + lastBits, &rng);
      expectSameCompression(tree, text, "packed size " + std::to_string(packedSize));
      // Confirms that the case really lies on the border it was made for. Without this, a slip in
      // the size formula would go unnoticed, as both engines would still agree.
      EXPECT_EQ(readFile(path("fast.huf")).size(), packedSize);
    }
  }
}

TEST_F(FastEngineTest, ExpandsEveryTrailerAsTheBitEngine) {
  std::mt19937 rng(777);
  const std::vector<NamedTree> all = trees(&rng);
  // Two bytes are the shortest file with any data before the trailer. The last size puts the
  // trailer just past the bit file's first full buffer.
  for (const std::size_t size : {std::size_t{2}, std::size_t{3}, BIT_FILE_BUFFER + 1}) {
    for (int trailer = 0; trailer < 256; ++trailer) {
      const Bytes packed = packedFile(size, trailer, &rng);
      // The same packed bytes go to each chosen tree. Three sizes, 256 trailers and three trees
      // make 2304 comparisons, which is why the files stay small.
      for (const NamedTree& named : all) {
        // The trailer decides where the data end; these trees show it in the
        // count of bytes, in a cut-short code and in a deep one.
        if (named.name != "bit per byte" && named.name != "built-in tree" && named.name != "deepest chain") continue;
        expectSameExpansion(named.tree, packed,
                            named.name + ", " + std::to_string(size) + " bytes, trailer " + std::to_string(trailer));
      }
    }
  }
}

TEST_F(FastEngineTest, ExpandsAcrossEveryBlockBorderAsTheBitEngine) {
  std::mt19937 rng(1234);
  const std::vector<NamedTree> all = trees(&rng);
  // Packed sizes around the buffers of both readers, and sizes whose valid
  // bits (one text byte each with the bit-per-byte tree) fill the text
  // buffers of both writers exactly.
  std::vector<std::size_t> sizes{4,
                                 BIT_FILE_BUFFER - 2,
                                 BIT_FILE_BUFFER - 1,
                                 BIT_FILE_BUFFER,
                                 BIT_FILE_BUFFER + 1,
                                 2 * BIT_FILE_BUFFER - 2,
                                 FAST_BLOCK - 2,
                                 FAST_BLOCK - 1,
                                 FAST_BLOCK,
                                 FAST_BLOCK + 1,
                                 FAST_BLOCK + 2,
                                 2 * FAST_BLOCK + 1};
  for (const std::size_t textBytes : {TEXT_BUFFER_BYTES, 2 * TEXT_BUFFER_BYTES, FAST_BLOCK, TEXT_BLOCK}) {
    // Eight valid bits a byte, plus the trailer. For 10000 text bytes that is 1250 + 1 = 1251
    // packed bytes, which fill the text buffer exactly when the trailer is 8.
    sizes.push_back(textBytes / 8 + 1);
  }
  for (const std::size_t size : sizes) {
    const bool large = size > 2 * BIT_FILE_BUFFER;
    for (const int trailer : {0, 1, 7, 8, 9, 255}) {
      // Large files keep the trailers 0, 8 and 255 only. The skip comes before the data are drawn,
      // so changing it shifts the random data of all later cases.
      if (large && trailer % 8 != 0 && trailer != 255) continue;
      const Bytes packed = packedFile(size, trailer, &rng);
      for (const NamedTree& named : all) {
        if (large && named.name != "bit per byte" && named.name != "deepest chain" &&
            named.name != "tree of English-like text") {
          continue;
        }
        expectSameExpansion(named.tree, packed,
                            named.name + ", " + std::to_string(size) + " bytes, trailer " + std::to_string(trailer));
      }
    }
  }
}

TEST_F(FastEngineTest, ExpandsWhatItCompressed) {
  // Two full 128 KiB blocks and a part of a third. This test does not use the per-bit engine: it
  // would catch a mistake that both engines make alike, as long as it damages the text.
  const Bytes text = testtext::englishLikeText(2 * FAST_BLOCK + 12345);
  FrequencyTable counts{};
  byteCountAdd(&counts, text);
  const arrayTree tree = treeOfCounts(counts);
  writeFile(path("in.txt"), text);
  // These are ASSERTs because each step reads the file that the step before it wrote.
  ASSERT_EQ(fastEngine.compress(&tree, path("in.txt").c_str(), path("a.huf").c_str(), 0, nullptr).code,
            Failed::None);
  ASSERT_EQ(fastEngine.expand(&tree, path("a.huf").c_str(), path("a.txt").c_str(), 0, nullptr).code,
            Failed::None);
  EXPECT_SAME_BYTES(readFile(path("a.txt")), text);
}

TEST_F(FastEngineTest, FailsAsTheBitEngine) {
  std::mt19937 rng(5);
  const arrayTree tree = mytree_data;
  const std::vector<std::uint8_t> symbols{'x', 'y', 'x', 'z'};
  const arrayTree lacking = fasttest::randomTree(symbols, Shape::Random, &rng);
  std::filesystem::create_directory(path("folder"));
  writeFile(path("text"), testtext::englishLikeText(50000));
  writeFile(path("packed"), randomBytes(50000, &rng));
  writeFile(path("empty"), {});
  writeFile(path("one byte"), {7});
  // A lone 8 is the packed form of the empty text and expands without failure, while a lone 7 is
  // refused as too short. The two files differ in nothing but that value.
  writeFile(path("empty stream"), {8});
  Bytes lackingText = fasttest::skewedText(std::vector<std::uint8_t>{'x', 'y', 'z'}, 300000, &rng);
  // The first byte without a leaf lies beyond the first 128 KiB, and a second, different one
  // follows it. Expecting 'w' below pins down that the earlier one in the text is reported,
  // however the engine divides its work.
  lackingText[200000] = 'w';
  lackingText[250000] = 'v';
  writeFile(path("lacking text"), lackingText);

  // A folder can be opened for reading on Linux and fails only when read, yet the packed side must
  // report that as PackedOpen and the text side as TextRead. /dev/full opens normally and refuses
  // each write with ENOSPC, so it reaches the write failures without filling a disk.
  const struct {
    std::string what;
    const arrayTree* tree;
    bool compressing;
    std::string input;
    std::string output;  // an output that is not made must not appear
    Failed code;
    int error;
  } cases[] = {
      {"text missing", &tree, true, path("none"), path("out"), Failed::TextOpen, ENOENT},
      {"packed file in no folder", &tree, true, path("text"), path("none/out"), Failed::PackedOpen, ENOENT},
      {"text is a folder", &tree, true, path("folder"), path("out"), Failed::TextRead, EISDIR},
      {"packed file on a full disk", &tree, true, path("text"), "/dev/full", Failed::PackedWrite, ENOSPC},
      {"byte without leaf", &lacking, true, path("lacking text"), path("out"), Failed::NoCode, 0},
      {"packed missing", &tree, false, path("none"), path("out"), Failed::PackedOpen, ENOENT},
      {"packed is a folder", &tree, false, path("folder"), path("out"), Failed::PackedOpen, EISDIR},
      {"packed empty", &tree, false, path("empty"), path("out"), Failed::PackedShort, 0},
      {"packed of one byte", &tree, false, path("one byte"), path("out"), Failed::PackedShort, 0},
      {"packed of the empty text", &tree, false, path("empty stream"), path("out"), Failed::None, 0},
      {"text in no folder", &tree, false, path("packed"), path("none/out"), Failed::TextOpen, ENOENT},
      {"text on a full disk", &tree, false, path("packed"), "/dev/full", Failed::TextWrite, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Once a case is enough, although both engines write to the same name: absence is checked only
    // for failures after which neither engine may have made the file.
    std::filesystem::remove(path("out"));
    const CodecEngine* engines[] = {&bitEngine, &fastEngine};
    for (const CodecEngine* engine : engines) {
      const Failure outcome =
          c.compressing ? engine->compress(c.tree, c.input.c_str(), c.output.c_str(), 0, nullptr)
                        : engine->expand(c.tree, c.input.c_str(), c.output.c_str(), 0, nullptr);
      EXPECT_EQ(outcome.code, c.code) << (engine == &fastEngine ? "fast: " : "bit: ") << testing::PrintToString(outcome);
      EXPECT_EQ(outcome.error, c.error) << (engine == &fastEngine ? "fast: " : "bit: ") << testing::PrintToString(outcome);
      // Outside NoCode the symbol must be -1, not 0, because 0 is itself a byte value.
      EXPECT_EQ(outcome.symbol, c.code == Failed::NoCode ? 'w' : -1);
      // Only failures to open either file, or a packed file that is too short, promise that no
      // output appears. Read, write and NoCode failures come later and are not held to that here.
      if (c.code == Failed::PackedOpen || c.code == Failed::PackedShort || c.code == Failed::TextOpen) {
        EXPECT_FALSE(std::filesystem::exists(path("out")));
      }
    }
  }
}

TEST_F(FastEngineTest, ReportsProgressUpToTheWholeInput) {
  // The 5 extra bytes leave a short last block, so the final report must count the true remainder
  // and not a whole block.
  const Bytes text = testtext::englishLikeText(2 * TEXT_BLOCK + 5);
  writeFile(path("in.txt"), text);
  std::vector<std::uint64_t> reports;
  // The lambda captures nothing and reaches the vector through the context pointer, so reports
  // must outlive both runs below.
  const CodecProgress progress{[](void* context, std::uint64_t done) {
                                 static_cast<std::vector<std::uint64_t>*>(context)->push_back(done);
                               },
                               &reports};
  const arrayTree tree = mytree_data;
  // Reports may repeat a value but not go back, and the last must equal the input size. Clearing
  // the vector at the end lets the next run start from nothing, so this has to be called after
  // each run and before the next.
  const auto expectSteadyReports = [&](std::uint64_t inputSize, std::size_t block) {
    ASSERT_GE(reports.size(), inputSize / block);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), inputSize);
    reports.clear();
  };
  ASSERT_EQ(fastEngine.compress(&tree, path("in.txt").c_str(), path("in.huf").c_str(), 0, &progress).code,
            Failed::None);
  // One report a block at least, of the blocks that this machine's thread count gives.
  const huff::FastTuning tuning = huff::fastTuningFor(0u);
  expectSteadyReports(text.size(), huff::fastTextBlock(tuning));
  ASSERT_EQ(fastEngine.expand(&tree, path("in.huf").c_str(), path("out.txt").c_str(), 0, &progress).code,
            Failed::None);
  // Expansion counts the packed bytes it has read, not the text it has written, so the total is
  // the size of the packed file and the block is the packed one.
  expectSteadyReports(std::filesystem::file_size(path("in.huf")), huff::fastPackedBlock(tuning));
}
