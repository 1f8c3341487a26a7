// huffdump stat: how close each tree comes to the text's order-0 entropy, the
// bound of any code that gives each byte a fixed code of its own.  An .hz
// file given alone is shown as its frames (hzstatview.h).
//
// Packed sizes are those of huff's stream (code bits in whole bytes, then the
// trailer), worked out from the byte counts and the code lengths, so nothing
// is coded; a fitted tree also costs its tree file to whoever expands it.
#include "programs/huffdump/statview.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "arraytree/treefile.h"
#include "huffman/fittree.h"
#include "files/packedstream.h"
#include "huffman/codelengths.h"
#include "messages/failurewords.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "programs/huffdump/hzstatview.h"
#include "programs/huffdump/view_support.h"

namespace huff {

namespace {

huff::CodeLengths lengthsOf(const arrayTree& tree) {
  const CodeStrings codes = viewCodes(tree);
  huff::CodeLengths lengths{};
  for (int byte = 0; byte < 256; ++byte) lengths[byte] = static_cast<int>(codes[byte].size());
  return lengths;
}

// The bytes of the text that the tree has no code for.
std::uint64_t uncoded(const FrequencyTable& counts, const huff::CodeLengths& lengths) {
  std::uint64_t missing = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] == 0) missing += static_cast<std::uint64_t>(counts[byte]);
  }
  return missing;
}

void treeLine(const char* name, const arrayTree& tree, const FrequencyTable& counts, std::uint64_t total,
              const char* note) {
  const huff::CodeLengths lengths = lengthsOf(tree);
  if (const std::uint64_t missing = uncoded(counts, lengths); missing > 0) {
    std::printf("%-12s %14s  %13s  no code for %" PRIu64 " bytes of the text\n", name, "-", "-", missing);
    return;
  }
  const double bitsPerByte =
      total == 0 ? 0.0 : static_cast<double>(huff::codeLengthsBits(counts, lengths)) / static_cast<double>(total);
  std::printf("%-12s %14" PRIu64 "  %13.3f%s\n", name, huff::packedStreamBytes(huff::codeLengthsBits(counts, lengths)),
              bitsPerByte, note);
}

}  // namespace

int statView(const ViewOptions& options) {
  const char* textName = options.files[0];
  const bool treeGiven = options.files.size() == 2 || options.treeFile != nullptr || options.builtin;
  if (!treeGiven && isHzFile(textName)) return hzStatView(textName);
  const FrequencyTable counts = viewCounts(textName);
  const std::uint64_t total = totalOf(counts);
  const double entropy = total == 0 ? 0.0 : entropyBitsPerByte(counts, total);
  int used = 0;
  for (const std::int64_t count : counts) used += count > 0 ? 1 : 0;

  std::printf("text         %s\n", textName);
  std::printf("size         %" PRIu64 " bytes, %d byte values\n", total, used);
  std::printf("entropy      %.3f bits per byte (order 0): at best %.0f bytes\n", entropy,
              std::ceil(entropy * static_cast<double>(total) / 8));
  std::printf("%-12s %14s  %13s\n", "tree", "packed bytes", "bits per byte");
  treeLine("built-in", viewTree(nullptr), counts, total, "");
  arrayTree fitted;
  if (const Failure fit = fitArrayTree(counts, &fitted); fit.failed()) {
    fatalWords(runFailureWords(fit, {}), STATUS_FAILED);
  }
  static const std::string fittedNote = "  (and " + std::to_string(TREE_FILE_BYTES) + " bytes of tree file)";
  treeLine("fitted", fitted, counts, total, fittedNote.c_str());
  if (treeGiven && !options.builtin) {
    const char* treeName = options.treeFile != nullptr ? options.treeFile : options.files[1];
    treeLine(treeName, viewTreeOnly(options, options.files.size() == 2 ? options.files[1] : nullptr).tree, counts,
             total, "");
  }
  return 0;
}

}  // namespace huff
