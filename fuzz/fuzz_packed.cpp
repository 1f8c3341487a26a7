// Fuzz target: the input is a packed file.
//
// Any file of two bytes or more is a valid packed file for any sound tree, so
// expansion must succeed, and the fast engine must give the very bytes of the
// per-bit reference; shorter files must be refused by both alike, but for the
// single byte 8, the empty text.  Three trees
// cover short codes, codes just past the fast decoder's table, and codes of
// well over a hundred bits: the built-in tree, a tree of English letter counts
// and a tree of doubling counts.  The library face's decode and decodeTo, with
// the same trees, must give the same bytes again.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/fastengine.h"
#include "fuzz/fuzz_support.h"
#include "huff/huff.h"

using namespace huff;

static std::vector<huff::Tree> makeLibraryTrees() {
  std::vector<huff::Tree> trees{huff::Tree::builtin()};
  for (const FrequencyTable& counts : fuzzTreeCounts()) {
    std::array<std::uint64_t, 256> unsignedCounts{};
    for (int b = 0; b < 256; ++b) unsignedCounts[b] = static_cast<std::uint64_t>(counts[b]);
    trees.push_back(huff::Tree::fromCounts(unsignedCounts));
  }
  return trees;
}

// decode and decodeTo as the engines expand: the same bytes, and only inputs
// under two bytes (but the empty stream, the single byte 8) refused.
static void checkLibrary(const huff::Tree& tree, std::span<const std::uint8_t> packed,
                         const std::string& expected, const std::string& which) {
  const bool empty = packed.size() == 1 && packed[0] == 8;
  try {
    const std::vector<std::uint8_t> text = huff::decode(packed, tree);
    if (packed.size() < 2 && !empty) fuzzFail(which + "decode took a packed input under two bytes");
    if (std::string(text.begin(), text.end()) != (empty ? std::string() : expected)) fuzzFail(which + "decode differs from the engines");
    std::vector<std::uint8_t> exact(text.size());
    if (huff::decodeTo(packed, tree, exact) != text.size() || exact != text) {
      fuzzFail(which + "decodeTo differs from decode");
    }
    if (huff::decodedSizeBound(packed.size(), tree) < text.size()) fuzzFail(which + "decodedSizeBound is too small");
  } catch (const huff::Error& error) {
    if (packed.size() >= 2 || empty) fuzzFail(which + "decode refused: " + error.what());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  const std::vector<arrayTree>& trees = fuzzTrees();
  static const std::vector<huff::Tree> libraryTrees = makeLibraryTrees();
  const std::span<const std::uint8_t> packed(data, size);
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const std::string which = "tree " + std::to_string(t) + ": ";
    const EngineRun slow = fuzzExpand(bitEngine, trees[t], packed);
    const EngineRun fast = fuzzExpand(fastEngine, trees[t], packed);
    if (slow.outcome.code != fast.outcome.code) {
      fuzzFail(which + "per-bit " + outcomeText(slow.outcome) + ", fast " + outcomeText(fast.outcome));
    }
    // The single byte 8 is the packed file of the empty text.
    const bool emptyStream = size == 1 && data[0] == EMPTY_STREAM_BYTE;
    const Failed expected = size < 2 && !emptyStream ? Failed::PackedShort : Failed::None;
    if (slow.outcome.code != expected) fuzzFail(which + "expansion gave " + outcomeText(slow.outcome));
    if (slow.output != fast.output) {
      fuzzFail(which + "the engines' texts differ (" + std::to_string(slow.output.size()) + " and " +
               std::to_string(fast.output.size()) + " bytes)");
    }
    if (slow.output.size() > 8 * size) fuzzFail(which + "more bytes than the packed file has bits");
    checkLibrary(libraryTrees[t], packed, slow.output, which);
  }
  return 0;
}
