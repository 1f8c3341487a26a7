// Fuzz target: the input is a tree file.
//
// It is loaded over the built-in tree and checked, as a run of huff does.  A
// tree that passes must code and decode without any further check, so texts
// are compressed and expanded with both engines: the packed files must agree
// byte for byte and expand to the text again.  A text with a byte that has no
// leaf must be refused by both engines, naming the same byte.  A tree that
// passes must also survive a save and a load unchanged.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "programs/huff/treereport.h"
#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "fuzz/fuzz_support.h"

using namespace huff;

static std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

static bool sameTree(const arrayTree& a, const arrayTree& b) {
  if (a.topNode != b.topNode || a.firstFreeNode != b.firstFreeNode) return false;
  for (int k = 0; k < TREE_NODES; ++k) {
    const arrayTreeNode& x = a.arrayTree[k];
    const arrayTreeNode& y = b.arrayTree[k];
    if (x.Left != y.Left || x.Node != y.Node || x.Right != y.Right) return false;
  }
  return true;
}

static void checkSaveAndLoad(const arrayTree& tree) {
  const std::string name = fuzzPath("tree");
  if (arrayTreeSaveChecked(&tree, name.c_str()) != 1) fuzzFail("a checked tree does not save");
  arrayTree back;
  std::memset(&back, 0x5A, sizeof back);
  if (arrayTreeLoadChecked(&back, name.c_str()) != 1) fuzzFail("a saved tree does not load");
  if (!sameTree(tree, back)) fuzzFail("a saved tree loads differently");
}

// The text must come back from both engines; the packed files must agree.
static void checkRoundTrip(const arrayTree& tree, const std::string& text) {
  const EngineRun slow = fuzzCompress(bitEngine, tree, bytesOf(text));
  const EngineRun fast = fuzzCompress(fastEngine, tree, bytesOf(text));
  if (slow.outcome.code != Failed::None) fuzzFail("per-bit compression: " + outcomeText(slow.outcome));
  if (fast.outcome.code != Failed::None) fuzzFail("fast compression: " + outcomeText(fast.outcome));
  if (slow.output != fast.output) fuzzFail("the engines' packed files differ");
  for (const CodecEngine* engine : {&bitEngine, &fastEngine}) {
    const EngineRun back = fuzzExpand(*engine, tree, bytesOf(slow.output));
    if (back.outcome.code != Failed::None) fuzzFail("expansion: " + outcomeText(back.outcome));
    if (back.output != text) fuzzFail(engine == &bitEngine ? "per-bit expansion differs" : "fast expansion differs");
  }
}

static void checkRefused(const arrayTree& tree, const std::string& text, int missing) {
  for (const CodecEngine* engine : {&bitEngine, &fastEngine}) {
    const EngineRun run = fuzzCompress(*engine, tree, bytesOf(text));
    if (run.outcome.code != Failed::NoCode || run.outcome.symbol != missing) {
      fuzzFail("a byte without a leaf (" + std::to_string(missing) + ") gave " + outcomeText(run.outcome));
    }
  }
}

static std::string sampleText() {
  std::string text = "the quick brown fox jumps over the lazy dog\r\n\tTHE END\x92\x01";
  for (int b = 0; b < 256; b += 7) text += static_cast<char>(b);
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT) return 0;
  const std::string name = fuzzPath("tree");
  fuzzWriteFile(name, {data, size});
  arrayTree tree = mytree_data;
  if (arrayTreeLoadChecked(&tree, name.c_str()) != 1) return 0;
  if (arrayTreeCheck(&tree).failed()) return 0;

  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(&tree, &present);
  checkSaveAndLoad(tree);

  // Every leaf's byte, in both orders and doubled, so that codes meet at
  // every bit offset; then the sample, or its refusal.
  std::string leaves;
  for (int b = 0; b < 256; ++b) {
    if (present[b]) leaves += static_cast<char>(b);
  }
  if (leaves.empty()) fuzzFail("a checked tree has no leaf");
  std::string mixed = leaves + std::string(leaves.rbegin(), leaves.rend()) + leaves + leaves;
  checkRoundTrip(tree, mixed);

  const std::string sample = sampleText();
  int missing = -1;
  for (const char c : sample) {
    if (!present[static_cast<unsigned char>(c)]) {
      missing = static_cast<unsigned char>(c);
      break;
    }
  }
  if (missing < 0) {
    checkRoundTrip(tree, sample);
  } else {
    checkRefused(tree, sample, missing);
  }
  return 0;
}
