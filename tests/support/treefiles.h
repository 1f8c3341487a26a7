// Tree files built byte by byte from the format alone, for tests that hand
// the loaders exactly the bytes they mean: the node count, firstFreeNode and
// topNode, then Node (1 byte), Left and Right per entry, every 16-bit field
// little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TreeFileEntry {
  int left;
  int node;
  int right;
};

inline void appendField16(std::string* bytes, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  *bytes += static_cast<char>(bits & 0xFF);
  *bytes += static_cast<char>(bits >> 8);
}

// The header as given and exactly the entries given, however many.
inline std::string treeFileBytes(int count, int firstFree, int top, const std::vector<TreeFileEntry>& entries) {
  std::string bytes;
  appendField16(&bytes, count);
  appendField16(&bytes, firstFree);
  appendField16(&bytes, top);
  for (const TreeFileEntry& entry : entries) {
    bytes += static_cast<char>(entry.node);
    appendField16(&bytes, entry.left);
    appendField16(&bytes, entry.right);
  }
  return bytes;
}

// A whole tree file of 512 entries: the nodes given first, firstFreeNode just
// after them, and every other entry an unlinked node of byte 0.
inline std::string completeTreeFile(const std::vector<TreeFileEntry>& nodes, int top = 0) {
  std::vector<TreeFileEntry> entries = nodes;
  entries.resize(512, TreeFileEntry{-1, 0, -1});
  return treeFileBytes(512, static_cast<int>(nodes.size()), top, entries);
}

}  // namespace testsupport
