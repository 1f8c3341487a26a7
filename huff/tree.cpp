// huff::Tree (see huff.h): where a tree comes from, how it is saved, and the
// text of its codes.  The built-in tree's tables are made once per process.
#include <cstring>
#include <limits>
#include <new>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "codec/treeload.h"
#include "huff/huff.h"
#include "huff/paths.h"
#include "huff/tables.h"
#include "huffman/bytecount.h"
#include "huffman/fittree.h"

namespace huff {

Tree::Tree(std::shared_ptr<const detail::CodingTables> tables) : tables_(std::move(tables)) {}

Tree::Tree() : Tree(builtin()) {}

Tree Tree::builtin() {
  static const std::shared_ptr<const detail::CodingTables> tables = detail::makeCodingTables(mytree_data);
  return Tree(tables);
}

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts) {
  FrequencyTable table{};
  for (std::size_t byte = 0; byte < counts.size(); ++byte) {
    if (counts[byte] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Error("count of byte " + std::to_string(byte) + " is " + std::to_string(counts[byte]) +
                  ": above the largest count, 9223372036854775807");
    }
    table[byte] = static_cast<std::int64_t>(counts[byte]);
  }
  arrayTree tree;
  if (fitArrayTree(table, &tree).failed()) throw std::bad_alloc();
  return Tree(detail::makeCodingTables(tree));
}

Tree Tree::fromText(std::span<const std::uint8_t> text) {
  FrequencyTable table{};
  byteCountAdd(&table, text);
  arrayTree tree;
  if (fitArrayTree(table, &tree).failed()) throw std::bad_alloc();
  return Tree(detail::makeCodingTables(tree));
}

Tree Tree::fromText(std::string_view text) {
  return fromText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Tree Tree::load(const std::string& path) {
  arrayTree tree;
  if (const auto fault = loadRunTree(&tree, fileName(path))) throw Error(fault->line());
  return Tree(detail::makeCodingTables(tree));
}

void Tree::save(const std::string& path) const {
  const Failure saved = treeFileWrite(&tables_->tree, fileName(path), true);
  if (!saved.failed()) return;
  if (saved.failure == Failed::TreeByteOrder) throw Error("can't write file: tree files need a little-endian host");
  if (saved.failure == Failed::TreeCreate) throw Error(std::string("can't open file: ") + std::strerror(saved.error));
  throw Error(std::string("can't write file: ") + std::strerror(saved.error));
}

std::string Tree::code(std::uint8_t byte) const {
  const FastCodeWord& word = tables_->encoder.codes[byte];
  std::string text(word.length, '0');
  for (unsigned step = 0; step < word.length; ++step) {
    if ((word.bits[step / 64] >> (step % 64)) & 1) text[step] = '1';
  }
  return text;
}

}  // namespace huff
