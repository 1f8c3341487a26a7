// huffdump steps: the build of a text's tree told a step at a time, as a
// course's worked example tells it: the starting list of leaves, then each
// merge with the two trees it takes, their weights, the node it makes, the
// list it leaves and, where trees of equal weight made a choice, the tie rule
// that made it.  The steps are those of the very build generate mode runs
// (huffmanCombineVisiting), so the view cannot tell another story than the
// tree huff saves.
//
// The tie rules that decide a choice between two trees of one weight, the
// first in the list being taken first and going left:
//   - two leaves: the higher byte is first (the leaf list's order);
//   - a node and a leaf: the node is first (a node goes back in front of
//     every tree of its weight);
//   - two nodes: the newer is first, for the same reason.
// The bytes a text lacks weigh 0 and lead the list, so the first steps join
// them into one chain; those steps take one line unless --all.
#include "programs/huffdump/stepsview.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "huffman/arena.h"
#include "messages/failurewords.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"

namespace huff {

namespace {

// Trees named in a list line; the rest are counted.
constexpr int LISTED_TREES = 8;
// Codes printed at the end, for a text of no more byte values.
constexpr int LISTED_CODES = 16;

struct StepLog {
  std::vector<HuffmanStep> steps;  // step k + 1 is steps[k]
  std::map<BinTree, int> madeAt;   // a node, by the step that made it
};

std::int64_t weightOf(BinTree tree) { return pairWeight(binTreeValue(tree)); }

std::string nameOf(const StepLog& built, BinTree tree) {
  if (binTreeIsLeaf(tree)) return printableByte(pairSymbol(binTreeValue(tree)));
  const auto made = built.madeAt.find(tree);
  return made == built.madeAt.end() ? "?" : std::string("#").append(std::to_string(made->second));
}

std::string named(const StepLog& built, BinTree tree) {
  return nameOf(built, tree) + " " + std::to_string(weightOf(tree));
}

// The tie rule by which first stands before second, the two being of one weight.
const char* tieRule(const StepLog& built, BinTree first, BinTree second) {
  const bool firstLeaf = binTreeIsLeaf(first);
  const bool secondLeaf = binTreeIsLeaf(second);
  if (firstLeaf && secondLeaf) return "higher byte first";
  if (!firstLeaf && secondLeaf) return "nodes first";
  if (!firstLeaf && !secondLeaf && built.madeAt.at(first) > built.madeAt.at(second)) return "newer node first";
  return "the list's order";
}

// Where trees of one weight made a choice: which of them was taken, and which goes left.
std::string whyOf(const StepLog& built, const HuffmanStep& step) {
  std::string why;
  if (!listIsEmpty(step.rest)) {
    const auto passedOver = static_cast<BinTree>(listHead(step.rest));
    if (weightOf(passedOver) == weightOf(step.second)) {
      why = "took " + nameOf(built, step.second) + " over " + nameOf(built, passedOver) + " (" +
            tieRule(built, step.second, passedOver) + ")";
    }
  }
  if (weightOf(step.first) == weightOf(step.second)) {
    if (!why.empty()) why += "; ";
    why += nameOf(built, step.first) + " left of " + nameOf(built, step.second) + " (" +
           tieRule(built, step.first, step.second) + ")";
  }
  return why;
}

std::string listLine(const StepLog& built, List trees) {
  std::string line;
  int named_ = 0;
  const int length = listLength(trees);
  for (List at = trees; !listIsEmpty(at) && named_ < LISTED_TREES; at = listTail(at), ++named_) {
    if (named_ > 0) line += ", ";
    line += named(built, static_cast<BinTree>(listHead(at)));
  }
  if (length > LISTED_TREES) line += ", and " + std::to_string(length - LISTED_TREES) + " more";
  return line;
}

void printStart(const StepLog& built, List leaves) {
  std::printf("The list starts with a leaf for each of the 256 byte values, lightest first;\n");
  std::printf("among equal counts the higher byte comes first:\n");
  List at = leaves;
  std::vector<std::string> absent;
  for (; !listIsEmpty(at) && weightOf(static_cast<BinTree>(listHead(at))) == 0; at = listTail(at)) {
    absent.push_back(nameOf(built, static_cast<BinTree>(listHead(at))));
  }
  if (!absent.empty()) {
    // A long run of them is its first three and its last two.
    std::string names;
    for (std::size_t k = 0; k < absent.size(); ++k) {
      if (absent.size() > 5 && k >= 3 && k + 2 < absent.size()) {
        if (k == 3) names += " ...";
        continue;
      }
      names += (k > 0 ? " " : "") + absent[k];
    }
    std::printf("  %zu bytes the text lacks, count 0: %s\n", absent.size(), names.c_str());
  }
  std::string present;
  int onLine = 0;
  for (; !listIsEmpty(at); at = listTail(at)) {
    if (onLine == LISTED_TREES) {
      std::printf("  %s\n", present.c_str());
      present.clear();
      onLine = 0;
    }
    if (onLine > 0) present += ", ";
    present += named(built, static_cast<BinTree>(listHead(at)));
    ++onLine;
  }
  if (!present.empty()) std::printf("  %s\n", present.c_str());
}

}  // namespace

int stepsView(const ViewOptions& options) {
  const char* textName = options.files[0];
  const FrequencyTable counts = viewCounts(textName);
  const std::uint64_t total = totalOf(counts);
  const int values = byteValuesOf(counts);

  const NodeArena arena;
  StepLog built;
  const List leaves = huffmanLeafList(&counts);
  huffmanCombineVisiting(
      leaves,
      [](const HuffmanStep& step, void* context) {
        StepLog& into = *static_cast<StepLog*>(context);
        into.steps.push_back(step);
        into.madeAt.emplace(step.node, static_cast<int>(into.steps.size()));
      },
      &built);
  if (arena.exhausted()) fatalWords(runFailureWords(Failure{Failed::OutOfMemory, ENOMEM}, {}), STATUS_FAILED);

  std::printf("The Huffman build of %s, step by step, as huff's generate mode builds its tree\n", textName);
  std::printf("text: %s, %" PRIu64 " bytes, %d byte values\n\n", textName, total, values);
  printStart(built, leaves);
  std::printf("\nEach step takes the first two trees of the list and joins them under a new node,\n");
  std::printf("the first on the left (code bit 0), the second on the right (bit 1); the node goes\n");
  std::printf("back in front of every tree of its weight or more.  Where trees weigh the same,\n");
  std::printf("the last column names the tie rule that chose between them:\n");
  std::printf("  higher byte first  leaves of one count stand in the order of their bytes, higher first\n");
  std::printf("  nodes first        a new node goes in front of the leaves of its weight\n");
  std::printf("  newer node first   and in front of the older nodes of its weight\n\n");

  // The steps that join the bytes the text lacks: both trees weigh 0.
  std::size_t chain = 0;
  while (chain < built.steps.size() && weightOf(built.steps[chain].second) == 0) ++chain;
  const bool foldChain = !options.all && chain >= 3;
  std::size_t joinsWidth = 4;
  for (std::size_t k = foldChain ? chain : 0; k < built.steps.size(); ++k) {
    const HuffmanStep& step = built.steps[k];
    joinsWidth = std::max(joinsWidth, named(built, step.first).size() + 3 + named(built, step.second).size());
  }
  std::size_t makesWidth = 5;
  for (const HuffmanStep& step : built.steps) makesWidth = std::max(makesWidth, named(built, step.node).size());
  const int joins = static_cast<int>(joinsWidth);
  const int makes = static_cast<int>(makesWidth);
  std::printf("%7s  %-*s  %-*s  %s\n", "step", joins, "left + right", makes, "makes", "tie rule");
  std::size_t from = 0;
  if (foldChain) {
    const std::string span = "1-" + std::to_string(chain);
    std::printf("%7s  the %zu bytes the text lacks, weight 0, joined one by one into a chain: %s, weight 0\n",
                span.c_str(), chain + 1, nameOf(built, built.steps[chain - 1].node).c_str());
    std::printf("%7s  (--all shows each of these steps)\n", "");
    from = chain;
  }
  for (std::size_t k = from; k < built.steps.size(); ++k) {
    const HuffmanStep& step = built.steps[k];
    const std::string joined = named(built, step.first) + " + " + named(built, step.second);
    const std::string why = whyOf(built, step);
    std::printf("%7zu  %-*s  %-*s%s%s\n", k + 1, joins, joined.c_str(), why.empty() ? 0 : makes,
                named(built, step.node).c_str(), why.empty() ? "" : "  ", why.c_str());
    if (k + 1 < built.steps.size()) std::printf("%7s  list: %s\n", "", listLine(built, step.after).c_str());
  }
  if (!built.steps.empty()) {
    std::printf("\n%s is the root; its weight, %" PRIu64 ", is the length of the text.\n",
                nameOf(built, built.steps.back().node).c_str(), total);
  }

  // The codes of the very tree the steps made, copied as generate mode copies it.
  arrayTree fitted{};
  arrayTreeInit(&fitted);
  if (!built.steps.empty()) huffmanToArrayTree(built.steps.back().node, &fitted);
  const CodeStrings codes = viewCodes(fitted);
  if (values > 0 && values <= LISTED_CODES) {
    std::string line;
    for (int byte = 0; byte < 256; ++byte) {
      if (counts[byte] > 0) line += (line.empty() ? "" : ", ") + printableByte(byte) + " " + codes[byte];
    }
    std::printf("Codes, 0 for each step left and 1 for each step right: %s.\n", line.c_str());
  }
  std::printf("huffdump table %s gives every code.\n", textName);
  return 0;
}

}  // namespace huff
