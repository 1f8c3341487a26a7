// Fuzz target: the input is a text.
//
// Generate mode's path: the bytes are counted, a Huffman tree is built from
// the counts and copied into an array tree.  That tree must pass the check,
// its code lengths must give the optimal total (computed here independently by
// the textbook merge of the two lightest weights), both engines must write the
// same packed file of exactly that many bits, and both must expand it back to
// the text.  The length-limited tree of the same counts (the limit taken from
// the first byte) must give every byte a code within the limit, cost no fewer
// bits than that optimum (exactly as many with the widest limit) and
// round-trip the text too, as must the built-in tree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <span>
#include <string>
#include <vector>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "fuzz/fuzz_support.h"
#include "huffman/bytecount.h"
#include "huffman/codelengths.h"
#include "messages/failurewords.h"

using namespace huff;

static std::uint64_t optimalBits(const FrequencyTable& counts) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> weights;
  for (const std::int64_t count : counts) weights.push(static_cast<std::uint64_t>(count));
  std::uint64_t total = 0;
  while (weights.size() > 1) {
    const std::uint64_t a = weights.top();
    weights.pop();
    const std::uint64_t b = weights.top();
    weights.pop();
    total += a + b;
    weights.push(a + b);
  }
  return total;
}

static std::uint64_t codedBits(const arrayTree& tree, const FrequencyTable& counts) {
  const auto table = std::make_unique<CodeTable>();
  for (auto& entry : *table) entry[0] = '\0';
  arrayTreeMakeCodes(&tree, arrayTreeTop(&tree), table.get(), "");
  std::uint64_t bits = 0;
  for (int b = 0; b < 256; ++b) {
    const std::size_t length = std::strlen((*table)[b].data());
    if (length == 0) fuzzFail("byte " + std::to_string(b) + " has no code in a generated tree");
    bits += static_cast<std::uint64_t>(counts[b]) * length;
  }
  return bits;
}

static std::string roundTrip(const arrayTree& tree, std::span<const std::uint8_t> text, const std::string& which) {
  const EngineRun slow = fuzzCompress(bitEngine, tree, text);
  const EngineRun fast = fuzzCompress(fastEngine, tree, text);
  if (slow.outcome.code != Failed::None) fuzzFail(which + "per-bit compression: " + outcomeText(slow.outcome));
  if (fast.outcome.code != Failed::None) fuzzFail(which + "fast compression: " + outcomeText(fast.outcome));
  if (slow.output != fast.output) fuzzFail(which + "the engines' packed files differ");
  const std::string original(reinterpret_cast<const char*>(text.data()), text.size());
  for (const CodecEngine* engine : {&bitEngine, &fastEngine}) {
    const EngineRun back = fuzzExpand(*engine, tree, {reinterpret_cast<const std::uint8_t*>(slow.output.data()),
                                                       slow.output.size()});
    if (back.outcome.code != Failed::None) fuzzFail(which + "expansion: " + outcomeText(back.outcome));
    if (back.output != original) fuzzFail(which + (engine == &bitEngine ? "per-bit" : "fast") + " expansion differs");
  }
  return slow.output;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  const std::span<const std::uint8_t> text(data, size);

  FrequencyTable counts{};
  byteCountAdd(&counts, text);
  FrequencyTable plain{};
  for (const std::uint8_t byte : text) ++plain[byte];
  if (counts != plain) fuzzFail("byteCountAdd miscounts");

  const arrayTree tree = fuzzHuffmanTree(counts);
  if (const huff::Failure fault = arrayTreeCheck(&tree); fault.failed()) fuzzFail(std::string("a generated tree is unsound: ") + huff::refusalWords(fault));
  const std::uint64_t bits = codedBits(tree, counts);
  if (bits != optimalBits(counts)) {
    fuzzFail("generated codes take " + std::to_string(bits) + " bits, the optimum is " +
             std::to_string(optimalBits(counts)));
  }
  const std::string packed = roundTrip(tree, text, "generated tree: ");
  if (packed.size() != (bits + 7) / 8 + 1) fuzzFail("the packed file is not its bits and a trailer");
  const unsigned trailer = static_cast<unsigned char>(packed.back());
  if (trailer != (bits % 8 == 0 ? 8 : bits % 8)) fuzzFail("wrong trailer byte");

  const int limit = size > 0 ? CODE_LENGTH_LIMIT_MIN + data[0] % (CODE_LENGTH_MAX - CODE_LENGTH_LIMIT_MIN + 1) : 16;
  CodeLengths lengths{};
  if (!codeLengthsLimited(counts, limit, &lengths)) fuzzFail("no limited lengths for the limit " + std::to_string(limit));
  if (const huff::Failure fault = codeLengthsCheck(lengths); fault.failed()) {
    fuzzFail(std::string("limited lengths are unsound: ") + huff::refusalWords(fault));
  }
  if (*std::min_element(lengths.begin(), lengths.end()) < 1 || *std::max_element(lengths.begin(), lengths.end()) > limit) {
    fuzzFail("a limited code is outside 1.." + std::to_string(limit) + " bits");
  }
  arrayTree limited;
  codeLengthsCanonicalTree(lengths, &limited);
  if (const huff::Failure fault = arrayTreeCheck(&limited); fault.failed()) fuzzFail(std::string("a limited tree is unsound: ") + huff::refusalWords(fault));
  const std::uint64_t limitedBits = codedBits(limited, counts);
  if (limitedBits < bits || (limit == CODE_LENGTH_MAX && limitedBits != bits)) {
    fuzzFail("limited codes take " + std::to_string(limitedBits) + " bits under the limit " + std::to_string(limit) +
             ", the optimum is " + std::to_string(bits));
  }
  roundTrip(limited, text, "limited tree: ");

  roundTrip(mytree_data, text, "built-in tree: ");
  return 0;
}
