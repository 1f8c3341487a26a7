// Fuzz target: the input is a packed file.
//
// Any file of two bytes or more is a valid packed file for any sound tree, so
// expansion must succeed, and the fast engine must give the very bytes of the
// per-bit reference; shorter files must be refused by both alike, but for the
// single byte 8, the empty text.  Three trees
// cover short codes, codes just past the fast decoder's table, and codes of
// well over a hundred bits: the built-in tree, a tree of English letter counts
// and a tree of doubling counts.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  const std::vector<arrayTree>& trees = fuzzTrees();
  const std::span<const std::uint8_t> packed(data, size);
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const std::string which = "tree " + std::to_string(t) + ": ";
    const EngineRun slow = fuzzExpand(bitEngine, trees[t], packed);
    const EngineRun fast = fuzzExpand(fastEngine, trees[t], packed);
    if (slow.outcome.failure != fast.outcome.failure) {
      fuzzFail(which + "per-bit " + outcomeText(slow.outcome) + ", fast " + outcomeText(fast.outcome));
    }
    // The single byte 8 is the packed file of the empty text.
    const bool emptyStream = size == 1 && data[0] == EMPTY_STREAM_BYTE;
    const CodecFailure expected = size < 2 && !emptyStream ? CodecFailure::PackedOpen : CodecFailure::None;
    if (slow.outcome.failure != expected) fuzzFail(which + "expansion gave " + outcomeText(slow.outcome));
    if (slow.output != fast.output) {
      fuzzFail(which + "the engines' texts differ (" + std::to_string(slow.output.size()) + " and " +
               std::to_string(fast.output.size()) + " bytes)");
    }
    if (slow.output.size() > 8 * size) fuzzFail(which + "more bytes than the packed file has bits");
  }
  return 0;
}
