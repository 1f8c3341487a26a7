// huff::Tree (see huff.h): where a tree comes from, how it is saved, and the
// text of its codes.  The built-in tree's tables are made once per process.
#include <cstring>
#include <limits>
#include <new>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "huff/huff.h"
#include "huff/paths.h"
#include "huff/tables.h"
#include "huffman/bytecount.h"
#include "huffman/codelengths.h"
#include "huffman/fittree.h"
#include "run/treeload.h"

namespace huff {

Tree::Tree(std::shared_ptr<const detail::CodingTables> tables) : tables_(std::move(tables)) {}

Tree::Tree() : Tree(builtin()) {}

Tree Tree::builtin() {
  static const std::shared_ptr<const detail::CodingTables> tables = detail::makeCodingTables(mytree_data);
  return Tree(tables);
}

namespace {

using Tables = std::shared_ptr<const detail::CodingTables>;

FrequencyTable frequencyTableOf(const std::array<std::uint64_t, 256>& counts) {
  FrequencyTable table{};
  for (std::size_t byte = 0; byte < counts.size(); ++byte) {
    if (counts[byte] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Error("count of byte " + std::to_string(byte) + " is " + std::to_string(counts[byte]) +
                  ": above the largest count, 9223372036854775807");
    }
    table[byte] = static_cast<std::int64_t>(counts[byte]);
  }
  return table;
}

FrequencyTable frequencyTableOf(std::span<const std::uint8_t> text) {
  FrequencyTable table{};
  byteCountAdd(&table, text);
  return table;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Tables fittedTables(const FrequencyTable& counts) {
  arrayTree tree;
  if (fitArrayTree(counts, &tree).failed()) throw std::bad_alloc();
  return detail::makeCodingTables(tree);
}

int checkedLimit(const TreeOptions& options) {
  const int limit = options.maxCodeLength;
  if (limit < CODE_LENGTH_LIMIT_MIN) {
    throw Error("maxCodeLength is " + std::to_string(limit) + ": below 8, the shortest limit that codes all 256 bytes");
  }
  if (limit > CODE_LENGTH_MAX) {
    throw Error("maxCodeLength is " + std::to_string(limit) + ": above 255, the longest code a tree holds");
  }
  return limit;
}

Tables limitedTables(const FrequencyTable& counts, int limit) {
  CodeLengths lengths{};
  codeLengthsLimited(counts, limit, &lengths);
  arrayTree tree;
  codeLengthsCanonicalTree(lengths, &tree);
  return detail::makeCodingTables(tree);
}

}  // namespace

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts) { return Tree(fittedTables(frequencyTableOf(counts))); }

Tree Tree::fromText(std::span<const std::uint8_t> text) { return Tree(fittedTables(frequencyTableOf(text))); }

Tree Tree::fromText(std::string_view text) { return fromText(bytesOf(text)); }

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts, const TreeOptions& options) {
  const int limit = checkedLimit(options);
  return Tree(limitedTables(frequencyTableOf(counts), limit));
}

Tree Tree::fromText(std::span<const std::uint8_t> text, const TreeOptions& options) {
  const int limit = checkedLimit(options);
  return Tree(limitedTables(frequencyTableOf(text), limit));
}

Tree Tree::fromText(std::string_view text, const TreeOptions& options) { return fromText(bytesOf(text), options); }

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
