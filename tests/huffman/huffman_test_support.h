// Shared helpers of the huffman tests: tables, small trees to read codes from,
// scratch files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "huffman/bintree.h"
#include "huffman/build.h"
#include "huffman/codes.h"
#include "support/scratch.h"

namespace huffman_test {

// A CodeTable is 512,000 bytes: keep it off the stack.  Every byte of every
// entry holds fill, so that an entry left alone can be told from one written.
inline std::unique_ptr<huff::CodeTable> filledCodeTable(char fill) {
  auto table = std::make_unique<huff::CodeTable>();
  for (auto& entry : *table) entry.fill(fill);
  return table;
}

inline std::string entryText(const huff::CodeTable& table, int byte) {
  const char* entry = table[byte].data();
  return std::string(entry, strnlen(entry, huff::CODE_LEN));
}

inline huff::FrequencyTable zeroTable() {
  huff::FrequencyTable table{};
  return table;
}

// Three letters, 'a' 3, 'b' 1, 'c' 1, and every other byte 0: small enough to read every code.
inline huff::FrequencyTable threeLetterTable() {
  huff::FrequencyTable table{};
  table['a'] = 3;
  table['b'] = 1;
  table['c'] = 1;
  return table;
}

// Leaf helper: binTreeMake(empty, (symbol, weight), empty).
inline huff::BinTree leaf(int symbol, std::int64_t weight = 0) {
  return huff::binTreeMake(huff::binTreeEmpty(), huff::pairMake(symbol, weight), huff::binTreeEmpty());
}

inline huff::BinTree node(huff::BinTree left, huff::BinTree right, int symbol = huff::INTERNAL_SYMBOL,
                          std::int64_t weight = 0) {
  return binTreeMake(left, huff::pairMake(symbol, weight), right);
}

// The codes of a tree, made with the empty prefix into a table of fill bytes.
inline std::unique_ptr<huff::CodeTable> codesOf(huff::BinTree tree, char fill = 'Q') {
  auto table = filledCodeTable(fill);
  huffmanMakeCodes(tree, table.get(), "");
  return table;
}

// n characters '0', then tail.
inline std::string zeros(std::size_t n, const std::string& tail = "") { return std::string(n, '0') + tail; }

// A file of its own in a scratch folder of its own, removed at the end.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& tag) : scratch_("huff-huffman"), path_(scratch_.path(tag)) {}

  void write(const std::vector<unsigned char>& bytes) const {
    ASSERT_TRUE(testsupport::writeFile(path_, bytes)) << path_;
  }
  const char* name() const { return path_.c_str(); }

 private:
  testsupport::ScratchFolder scratch_;
  std::string path_;
};

}  // namespace huffman_test
