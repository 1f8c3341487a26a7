// Shared parts of the huffdump views (see view_support.h).  Codes are taken
// by one walk with an explicit stack, each node's code from its parent's, so a
// tree 255 levels deep needs no deep recursion.
#include "programs/huffdump/view_support.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "arraytree/treewalk.h"
#include "codec/mytree.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "codec/mytree.h"

namespace huff {

arrayTree viewTree(const char* treeName) {
  arrayTree tree = mytree_data;
  if (treeName == nullptr || treeName[0] == '\0' || std::strcmp(treeName, "-") == 0) return tree;
  if (const Failure loaded = arrayTreeLoadUsable(&tree, treeName); loaded.failed()) {
    fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
  }
  return tree;
}

FrequencyTable viewCounts(const char* textName) {
  const std::unique_ptr<FrequencyTable> counts(frequencyCountFile(textName));
  if (!counts)
    huff::fatalWithReason(std::string("text open fail ") + textName, std::strerror(errno), huff::STATUS_FAILED);
  return *counts;
}

std::uint64_t totalOf(const FrequencyTable& counts) {
  std::uint64_t total = 0;
  for (const std::int64_t count : counts) total += static_cast<std::uint64_t>(count);
  return total;
}

double entropyBitsPerByte(const FrequencyTable& counts, std::uint64_t total) {
  double bits = 0;
  for (const std::int64_t count : counts) {
    if (count == 0) continue;
    const double share = static_cast<double>(count) / static_cast<double>(total);
    bits -= share * std::log2(share);
  }
  return bits;
}

CodeStrings viewCodes(const arrayTree& tree) {
  CodeStrings codes;
  arrayTreeForEachLeaf(tree, tree.topNode, [&](const ArrayTreePathNode& leaf) {
    std::string& code = codes[static_cast<unsigned char>(leaf.node.Node)];
    code.assign(leaf.depth, '0');
    for (unsigned step = 0; step < leaf.depth; ++step) {
      if (leaf.stepGoesRight(step)) code[step] = '1';
    }
  });
  return codes;
}

std::string printableByte(int byte) {
  switch (byte) {
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  char text[16];
  if (byte >= 32 && byte < 127) {
    std::snprintf(text, sizeof text, "'%c'", byte);
  } else {
    std::snprintf(text, sizeof text, "'\\x%02x'", byte);
  }
  return text;
}

}  // namespace huff
