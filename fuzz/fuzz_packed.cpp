// Fuzz target: the input is a packed file.
//
// Any file of two bytes or more is a valid packed file for any sound tree, so
// expansion must succeed, and the fast engine must give the very bytes of the
// per-bit reference; shorter files must be refused by both alike.  Three trees
// cover short codes, codes just past the fast decoder's table, and codes of
// well over a hundred bits: the built-in tree, a tree of English letter counts
// and a tree of doubling counts.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arraytree/treecheck.h"
#include "driver/mytree.h"
#include "fuzz/fuzz_support.h"

static std::vector<arrayTree> makeTrees() {
  std::vector<arrayTree> trees{mytree_data};
  FrequencyTable english{};
  const std::string sample =
      "It was the best of times, it was the worst of times, it was the age of wisdom,\n"
      "it was the age of foolishness, it was the epoch of belief, it was the epoch of incredulity.\n";
  for (const char c : sample) ++english[static_cast<unsigned char>(c)];
  trees.push_back(fuzzHuffmanTree(english));
  FrequencyTable doubling{};
  for (int b = 0; b < 256; ++b) doubling[b] = std::int64_t{1} << (b % 62);
  trees.push_back(fuzzHuffmanTree(doubling));
  for (const arrayTree& tree : trees) {
    if (const char* fault = arrayTreeCheck(&tree)) fuzzFail(std::string("a fuzz tree is unsound: ") + fault);
  }
  return trees;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  static const std::vector<arrayTree> trees = makeTrees();
  const std::span<const std::uint8_t> packed(data, size);
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const std::string which = "tree " + std::to_string(t) + ": ";
    const EngineRun slow = fuzzExpand(bitEngine, trees[t], packed);
    const EngineRun fast = fuzzExpand(fastEngine, trees[t], packed);
    if (slow.outcome.failure != fast.outcome.failure) {
      fuzzFail(which + "per-bit " + outcomeText(slow.outcome) + ", fast " + outcomeText(fast.outcome));
    }
    const CodecFailure expected = size < 2 ? CodecFailure::PackedOpen : CodecFailure::None;
    if (slow.outcome.failure != expected) fuzzFail(which + "expansion gave " + outcomeText(slow.outcome));
    if (slow.output != fast.output) {
      fuzzFail(which + "the engines' texts differ (" + std::to_string(slow.output.size()) + " and " +
               std::to_string(fast.output.size()) + " bytes)");
    }
    if (slow.output.size() > 8 * size) fuzzFail(which + "more bytes than the packed file has bits");
  }
  return 0;
}
