// Fuzz target: the fast engine on a crew of threads, with small chunks.
//
// The first four bytes choose the run: the thread count (1, 2, 3 or 15), the
// chunk size (64 bytes and up, so that a short input still crosses many chunk
// borders), the window within which a chunk's decoding must fall into step
// (16 bits and up, so that chunks often fail to and are decoded again), and
// the direction and tree.  The rest is the text or the packed file.  The
// outcome and every output byte must be those of the per-bit engine.  The
// trees: the built-in tree (codes of 3 to 171 bits), a tree of doubling counts
// (codes up to 255 bits) and a tree whose codes are all 3 bits long, whose
// decoding never falls into step from a byte border.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "arraytree/treecheck.h"
#include "codec/fastengine.h"
#include "codec/fasttuning.h"
#include "codec/mytree.h"
#include "fuzz/fuzz_support.h"
#include "messages/failurewords.h"
#include "tests/arraytree/random_trees.h"

using namespace huff;

static std::vector<arrayTree> makeTrees() {
  std::vector<arrayTree> trees{mytree_data};
  FrequencyTable doubling{};
  for (int b = 0; b < 256; ++b) doubling[b] = std::int64_t{1} << (b % 62);
  trees.push_back(fuzzHuffmanTree(doubling));
  trees.push_back(fasttest::treeOfLengths(std::vector<int>(8, 3)));  // bytes 0 to 7
  for (const arrayTree& tree : trees) {
    if (const huff::Failure fault = arrayTreeCheck(&tree); fault.failed()) fuzzFail(std::string("a fuzz tree is unsound: ") + huff::refusalWords(fault));
  }
  return trees;
}

// The tuned engine from memory to memory.
static EngineRun runTuned(const arrayTree& tree, bool compressing, std::span<const std::uint8_t> input,
                          const huff::FastTuning& tuning) {
  std::vector<std::uint8_t> copy(input.begin(), input.end());
  copy.push_back(0);  // fmemopen wants a buffer of at least one byte
  std::FILE* in = fmemopen(copy.data(), input.size() == 0 ? 1 : input.size(), "rb");
  if (input.empty()) std::fgetc(in);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (in == nullptr || out == nullptr) fuzzFail("no memory streams");
  EngineRun run;
  run.outcome = compressing ? huff::fastCompressTuned(&tree, in, out, nullptr, tuning)
                            : huff::fastExpandTuned(&tree, in, out, nullptr, tuning);
  std::fclose(in);
  std::fclose(out);
  if (run.outcome.code == Failed::None) run.output.assign(buffer, size);
  std::free(buffer);
  return run;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > FUZZ_MAX_INPUT) return 0;
  static const std::vector<arrayTree> trees = makeTrees();
  static constexpr unsigned THREADS[] = {1, 2, 3, 15};
  huff::FastTuning tuning;
  tuning.threads = THREADS[data[0] % 4];
  tuning.textChunk = 64 + std::size_t{data[1]} * 4;
  tuning.packedChunk = 64 + std::size_t{data[1]};
  tuning.windowBits = std::size_t{16} << (data[2] % 10);
  const bool compressing = (data[3] & 1) != 0;
  const arrayTree& tree = trees[(data[3] >> 1) % trees.size()];
  const std::span<const std::uint8_t> input(data + 4, size - 4);

  const EngineRun slow = compressing ? fuzzCompress(bitEngine, tree, input) : fuzzExpand(bitEngine, tree, input);
  const EngineRun fast = runTuned(tree, compressing, input, tuning);
  const std::string which = std::string(compressing ? "compress" : "expand") + ", " + std::to_string(tuning.threads) +
                            " threads, chunks " + std::to_string(tuning.packedChunk) + ": ";
  if (slow.outcome.code != fast.outcome.code || slow.outcome.symbol != fast.outcome.symbol) {
    fuzzFail(which + "per-bit " + outcomeText(slow.outcome) + ", split " + outcomeText(fast.outcome));
  }
  if (slow.output != fast.output) {
    fuzzFail(which + "the outputs differ (" + std::to_string(slow.output.size()) + " and " +
             std::to_string(fast.output.size()) + " bytes)");
  }
  return 0;
}
