// huff::Tree (see huff.h): where a tree comes from (counts, a tree file, its
// image in memory, code lengths), how it is saved and carried, and the text
// of its codes.  The built-in tree's tables are made once per process.
#include <cstring>
#include <limits>

#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "huff/coding.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/paths.h"
#include "huff/tables.h"
#include "huffman/bytecount.h"
#include "huffman/codelengths.h"
#include "huffman/fittree.h"
#include "messages/facewords.h"
#include "codec/mytree.h"

namespace huff {

// Makes trees and reads them back. Whatever the source, the way in ends at makeCodingTables, and
// the Tree keeps the result through a shared pointer to const. Counts without options go through
// fitArrayTree; with options they become code lengths first, and the tree is the canonical one of
// those lengths. Saving, imaging and the code queries only read the shared tables, so they leave
// other copies of the Tree as they were.
static_assert(TREE_IMAGE_BYTES == TREE_FILE_BYTES);

using detail::guarded;

// tables must not be null: the members below dereference it without a test.
Tree::Tree(std::shared_ptr<const detail::CodingTables> tables) noexcept : tables_(std::move(tables)) {}

Tree::Tree() : Tree(builtin()) {}

Tree Tree::builtin() {
  return guarded([] {
    // Made on the first call, with concurrent first calls waiting for the one that makes it;
    // should the making throw, the next call tries again. Later calls just share the pointer.
    static const std::shared_ptr<const detail::CodingTables> tables = detail::makeCodingTables(mytree_data);
    return Tree(tables);
  });
}

namespace {

using Tables = std::shared_ptr<const detail::CodingTables>;

FrequencyTable frequencyTableOf(const std::array<std::uint64_t, 256>& counts) {
  FrequencyTable table{};
  for (std::size_t byte = 0; byte < counts.size(); ++byte) {
    // The tables hold signed counts, so 2^63 would turn negative in the cast below; 2^63 - 1 is
    // the largest count taken.
    if (counts[byte] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Error(ErrorCode::BadArgument, countTooLargeWords(static_cast<int>(byte), counts[byte]));
    }
    table[byte] = static_cast<std::int64_t>(counts[byte]);
  }
  return table;
}

FrequencyTable frequencyTableOf(std::span<const std::uint8_t> text) {
  FrequencyTable table{};
  // Adds to what the table holds, which is why it starts at zero.
  byteCountAdd(&table, text);
  return table;
}

Tables fittedTables(const FrequencyTable& counts) {
  arrayTree tree;
  if (const Failure fitted = fitArrayTree(counts, &tree); fitted.failed())
    detail::throwFailure(fitted, "out of memory");
  return detail::makeCodingTables(tree);
}

// Both ends are allowed: 8 and 255 pass, 7 and 256 throw. Eight bits is the least that gives 256
// bytes codes of equal length (2^8 = 256).
int checkedLimit(const TreeOptions& options) {
  const int limit = options.maxCodeLength;
  static_assert(CODE_LENGTH_LIMIT_MIN == 8 && CODE_LENGTH_MAX == 255, "the words of a refused limit say so");
  if (limit < CODE_LENGTH_LIMIT_MIN || limit > CODE_LENGTH_MAX) {
    throw Error(ErrorCode::BadArgument, codeLengthLimitWords(limit));
  }
  return limit;
}

// Does not check the lengths itself: fromCodeLengths and codeLengths run codeLengthsCheck before
// they call it.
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

Tree Tree::fromText(std::string_view text) { return fromText(detail::bytesOf(text)); }

Tree Tree::fromCounts(const std::array<std::uint64_t, 256>& counts, const TreeOptions& options) {
  return guarded([&] { return Tree(limitedTables(frequencyTableOf(counts), checkedLimit(options))); });
}

Tree Tree::fromText(std::span<const std::uint8_t> text, const TreeOptions& options) {
  return guarded([&] { return Tree(limitedTables(frequencyTableOf(text), checkedLimit(options))); });
}

Tree Tree::fromText(std::string_view text, const TreeOptions& options) {
  return fromText(detail::bytesOf(text), options);
}

Tree Tree::load(const std::string& path) {
  return guarded([&] {
    arrayTree tree;
    if (const Failure loaded = arrayTreeLoadUsable(&tree, fileName(path)); loaded.failed()) {
      detail::throwRunFailure(loaded, {});
    }
    return Tree(detail::makeCodingTables(tree, path));
  });
}

// Only a failed load becomes nullopt. whyNot may be null, and is left untouched on success;
// shownAs, unless empty, replaces path as the name kept in the tables.
std::optional<Tree> Tree::tryLoad(const std::string& path, std::string* whyNot, const std::string& shownAs) {
  return guarded([&]() -> std::optional<Tree> {
    arrayTree tree;
    if (const Failure loaded = arrayTreeLoadUsable(&tree, fileName(path)); loaded.failed()) {
      if (whyNot != nullptr) *whyNot = runFailureWords(loaded, {}).reason;
      return std::nullopt;
    }
    return Tree(detail::makeCodingTables(tree, shownAs.empty() ? path : shownAs));
  });
}

// Adds to counts without clearing it, so a text may be counted piece by piece.
void countBytes(std::span<const std::uint8_t> bytes, std::array<std::uint64_t, 256>& counts) {
  FrequencyTable added{};
  byteCountAdd(&added, bytes);
  for (std::size_t byte = 0; byte < 256; ++byte) counts[byte] += static_cast<std::uint64_t>(added[byte]);
}

void Tree::save(const std::string& path) const {
  guarded([&] {
    const Failure saved = treeFileWrite(&tables_->tree, fileName(path), true);
    if (!saved.failed()) return;
    detail::throwFailure(
        saved, treeSaveWords(saved.code == Failed::TreeByteOrder, saved.code == Failed::TreeCreate, saved.error));
  });
}

Tree Tree::fromImage(std::span<const std::uint8_t> image) {
  return guarded([&] {
    arrayTree tree;
    if (const Failure loaded = arrayTreeLoadUsableImage(&tree, image); loaded.failed()) {
      detail::throwFailure(loaded, treeImageWords(loaded).line());
    }
    return Tree(detail::makeCodingTables(tree));
  });
}

std::vector<std::uint8_t> Tree::image() const {
  return guarded([&] {
    if (byteOrder() != 'l') detail::throwFailure({Failed::TreeByteOrder}, treeByteOrderWords());
    // Sized in full beforehand, because arrayTreeToImage gets a bare pointer and no length.
    std::vector<std::uint8_t> bytes(TREE_IMAGE_BYTES);
    arrayTreeToImage(&tables_->tree, bytes.data());
    return bytes;
  });
}

Tree Tree::fromCodeLengths(std::span<const std::uint8_t> lengths) {
  return guarded([&] {
    // Must come before the copy, which trusts the size: a longer span would run past the end of
    // widened, a shorter one would leave zeros there.
    if (lengths.size() != 256) detail::throwFailure({Failed::LengthsRefused}, codeLengthsCountWords(lengths.size()));
    CodeLengths widened{};
    std::copy(lengths.begin(), lengths.end(), widened.begin());
    if (const Failure checked = codeLengthsCheck(widened); checked.failed()) {
      detail::throwFailure(checked, codeLengthsRefusedWords(refusalWords(checked)));
    }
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
      // Fits a byte: with at most 256 leaves, a tree whose inner nodes all have two children is at
      // most 255 deep.
      narrow[byte] = static_cast<std::uint8_t>(lengths[byte]);
    }
    // Lengths that fail the check must not reach canonicalTables.
    if (codeLengthsCheck(lengths).failed()) return std::nullopt;
    const Tables canonical = canonicalTables(lengths);
    for (std::size_t byte = 0; byte < 256; ++byte) {
      // Comparing the bits is enough, since the canonical tree was made from these same lengths.
      // One differing code, say 10 against 01, makes the answer nullopt.
      if (canonical->encoder.codes[byte].bits != tables_->encoder.codes[byte].bits) return std::nullopt;
    }
    return narrow;
  });
}

// A byte without a leaf has length 0 and gives the empty string.
std::string Tree::code(std::uint8_t byte) const {
  return guarded([&] {
    const FastCodeWord& word = tables_->encoder.codes[byte];
    std::string text(word.length, '0');
    for (unsigned step = 0; step < word.length; ++step) {
      // The first step from the root is the lowest bit of the first word, so bits 6 (binary 110)
      // with length 3 reads "011"; step 70 is bit 6 of word 1. A 1 means Right.
      if ((word.bits[step / 64] >> (step % 64)) & 1) text[step] = '1';
    }
    return text;
  });
}

}  // namespace huff
