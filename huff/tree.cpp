// huff::Tree (see huff.h): where a tree comes from (counts, a tree file, its
// image in memory, code lengths), how it is saved and carried, and the text
// of its codes.  The built-in tree's tables are made once per process.
#include <cstring>
#include <limits>

#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/paths.h"
#include "huff/tables.h"
#include "huffman/bytecount.h"
#include "huffman/codelengths.h"
#include "huffman/fittree.h"
#include "run/treeload.h"

namespace huff {

static_assert(TREE_IMAGE_BYTES == TREE_FILE_BYTES);

using detail::guarded;

Tree::Tree(std::shared_ptr<const detail::CodingTables> tables) noexcept : tables_(std::move(tables)) {}

Tree::Tree() : Tree(builtin()) {}

Tree Tree::builtin() {
  return guarded([] {
    static const std::shared_ptr<const detail::CodingTables> tables = detail::makeCodingTables(mytree_data);
    return Tree(tables);
  });
}

namespace {

using Tables = std::shared_ptr<const detail::CodingTables>;

FrequencyTable frequencyTableOf(const std::array<std::uint64_t, 256>& counts) {
  FrequencyTable table{};
  for (std::size_t byte = 0; byte < counts.size(); ++byte) {
    if (counts[byte] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Error(ErrorCode::BadArgument, "count of byte " + std::to_string(byte) + " is " +
                                              std::to_string(counts[byte]) +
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
  if (const Failure fitted = fitArrayTree(counts, &tree); fitted.failed()) detail::throwFailure(fitted, "out of memory");
  return detail::makeCodingTables(tree);
}

int checkedLimit(const TreeOptions& options) {
  const int limit = options.maxCodeLength;
  if (limit < CODE_LENGTH_LIMIT_MIN) {
    throw Error(ErrorCode::BadArgument, "maxCodeLength is " + std::to_string(limit) +
                                            ": below 8, the shortest limit that codes all 256 bytes");
  }
  if (limit > CODE_LENGTH_MAX) {
    throw Error(ErrorCode::BadArgument,
                "maxCodeLength is " + std::to_string(limit) + ": above 255, the longest code a tree holds");
  }
  return limit;
}

Tables canonicalTables(const CodeLengths& lengths) {
  arrayTree tree;
  codeLengthsCanonicalTree(lengths, &tree);
  return detail::makeCodingTables(tree);
}

Tables limitedTables(const FrequencyTable& counts, int limit) {
  CodeLengths lengths{};
  codeLengthsLimited(counts, limit, &lengths);
  return canonicalTables(lengths);
}

}  // namespace

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts) {
  return guarded([&] { return Tree(fittedTables(frequencyTableOf(counts))); });
}

Tree Tree::fromText(std::span<const std::uint8_t> text) {
  return guarded([&] { return Tree(fittedTables(frequencyTableOf(text))); });
}

Tree Tree::fromText(std::string_view text) { return fromText(bytesOf(text)); }

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts, const TreeOptions& options) {
  return guarded([&] { return Tree(limitedTables(frequencyTableOf(counts), checkedLimit(options))); });
}

Tree Tree::fromText(std::span<const std::uint8_t> text, const TreeOptions& options) {
  return guarded([&] { return Tree(limitedTables(frequencyTableOf(text), checkedLimit(options))); });
}

Tree Tree::fromText(std::string_view text, const TreeOptions& options) { return fromText(bytesOf(text), options); }

Tree Tree::load(const std::string& path) {
  return guarded([&] {
    arrayTree tree;
    if (const Failure loaded = loadRunTree(&tree, fileName(path)); loaded.failed()) {
      detail::throwRunFailure(loaded, {});
    }
    return Tree(detail::makeCodingTables(tree));
  });
}

void Tree::save(const std::string& path) const {
  guarded([&] {
    const Failure saved = treeFileWrite(&tables_->tree, fileName(path), true);
    if (!saved.failed()) return;
    if (saved.code == Failed::TreeByteOrder) {
      detail::throwFailure(saved, "can't write file: tree files need a little-endian host");
    }
    const char* message = saved.code == Failed::TreeCreate ? "can't open file: " : "can't write file: ";
    detail::throwFailure(saved, message + std::string(std::strerror(saved.error)));
  });
}

Tree Tree::fromImage(std::span<const std::uint8_t> image) {
  return guarded([&] {
    arrayTree tree;
    if (const Failure loaded = loadRunTreeImage(&tree, image); loaded.failed()) {
      detail::throwFailure(loaded, treeImageWords(loaded).line());
    }
    return Tree(detail::makeCodingTables(tree));
  });
}

std::vector<std::uint8_t> Tree::image() const {
  return guarded([&] {
    if (byteOrder() != 'l') detail::throwFailure({Failed::TreeByteOrder}, "tree images need a little-endian host");
    std::vector<std::uint8_t> bytes(TREE_IMAGE_BYTES);
    arrayTreeToImage(&tables_->tree, bytes.data());
    return bytes;
  });
}

Tree Tree::fromCodeLengths(std::span<const std::uint8_t> lengths) {
  return guarded([&] {
    const auto refused = [](const Failure& cause, const std::string& reason) {
      detail::throwFailure(cause, "bad code lengths: " + reason);
    };
    if (lengths.size() != 256) {
      refused({Failed::LengthsRefused}, std::to_string(lengths.size()) + " of them, not 256");
    }
    CodeLengths widened{};
    std::copy(lengths.begin(), lengths.end(), widened.begin());
    if (const Failure checked = codeLengthsCheck(widened); checked.failed()) refused(checked, refusalWords(checked));
    return Tree(canonicalTables(widened));
  });
}

// A tree is canonical when the canonical tree of its code lengths gives every
// byte the very same code, and no byte stands at two leaves (whose lengths
// could not say which leaf decodes to it).
std::optional<std::array<std::uint8_t, 256>> Tree::codeLengths() const {
  return guarded([&]() -> std::optional<std::array<std::uint8_t, 256>> {
    if (tables_->allRightCode == 0) return std::nullopt;
    CodeLengths lengths{};
    std::array<std::uint8_t, 256> narrow{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      lengths[byte] = tables_->encoder.codes[byte].length;
      narrow[byte] = static_cast<std::uint8_t>(lengths[byte]);
    }
    if (codeLengthsCheck(lengths).failed()) return std::nullopt;
    const Tables canonical = canonicalTables(lengths);
    for (std::size_t byte = 0; byte < 256; ++byte) {
      if (canonical->encoder.codes[byte].bits != tables_->encoder.codes[byte].bits) return std::nullopt;
    }
    return narrow;
  });
}

std::string Tree::code(std::uint8_t byte) const {
  return guarded([&] {
    const FastCodeWord& word = tables_->encoder.codes[byte];
    std::string text(word.length, '0');
    for (unsigned step = 0; step < word.length; ++step) {
      if ((word.bits[step / 64] >> (step % 64)) & 1) text[step] = '1';
    }
    return text;
  });
}

}  // namespace huff
