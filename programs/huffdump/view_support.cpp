// Shared parts of the huffdump views (see view_support.h).  Codes are taken
// by one walk with an explicit stack, each node's code from its parent's, so a
// tree 255 levels deep needs no deep recursion.
#include "programs/huffdump/view_support.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "run/treeload.h"

namespace huff {

arrayTree viewTree(const char* treeName) {
  arrayTree tree = mytree_data;
  if (treeName == nullptr || treeName[0] == '\0' || std::strcmp(treeName, "-") == 0) return tree;
  if (const Failure loaded = loadRunTree(&tree, treeName); loaded.failed()) {
    fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
  }
  return tree;
}

FrequencyTable viewCounts(const char* textName) {
  const std::unique_ptr<FrequencyTable> counts(frequencyCountFile(textName));
  if (!counts) huff::fatalWithReason(std::string("text open fail ") + textName, std::strerror(errno), huff::STATUS_FAILED);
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

static bool isNode(std::int16_t index) { return index >= 0 && index < TREE_NODES; }

CodeStrings viewCodes(const arrayTree& tree) {
  CodeStrings codes;
  std::vector<std::pair<std::int16_t, std::string>> pending;
  if (isNode(tree.topNode)) pending.emplace_back(tree.topNode, "");
  for (int visits = 0; !pending.empty() && visits < TREE_NODES; ++visits) {
    auto [index, code] = std::move(pending.back());
    pending.pop_back();
    const arrayTreeNode& node = tree.arrayTree[index];
    if (!isNode(node.Left) && !isNode(node.Right)) {
      codes[static_cast<unsigned char>(node.Node)] = code;
      continue;
    }
    if (isNode(node.Right)) pending.emplace_back(node.Right, code + "1");
    if (isNode(node.Left)) pending.emplace_back(node.Left, code + "0");
  }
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
