// huff: Huffman coding of byte buffers and files with a fixed tree.
//
// A Tree is the code: the built-in one, one fitted to sample counts or a sample
// text (the tree that `huff TEXT PACKED TREE g` makes, or one whose codes are
// limited in length for coding other data than the sample), or one read from a
// tree file.  encode and decode give byte for byte the packed format that the huff
// program writes and reads; compressFile and expandFile are the program's own
// runs, with all of its guarantees.  A packed message carries no tree: it
// decodes only with the tree that made it.
//
// Every failure throws huff::Error, whose what() is the line the huff program
// would print for it ("no code for byte 200: the tree has no leaf for it").
// Nothing here prints or ends the process.  A Tree builds its coding tables
// once; copies share them, so copying is cheap, and a Tree may be used from any
// number of threads at once.  Every call here may run on any number of threads
// at once, compressFile and expandFile included (on files of their own: two
// runs that write one name at once each replace it whole, and the last wins).
#pragma once

// Spans and the rest of C++20 are in the interface: an older standard would
// fail further down with errors that do not say why.
#if __cplusplus < 202002L
#error "<huff/huff.h> needs C++20 or later: compile with -std=c++20 (or a later standard)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Everything declared here is what libhuff.so exports; the rest of the
// library is built hidden.
#pragma GCC visibility push(default)

namespace huff {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
struct CodingTables;
}

// How a tree is fitted to a sample that stands for other data: messages,
// records or lines coded one by one with a tree fitted to earlier ones.
//
// Generate mode's tree (Tree::fromText(sample)) is the smallest code for the
// sample itself, but a byte the sample never held gets a leaf at the end of a
// chain, a code of up to 255 bits: one such byte can make a message pack into
// several times its size.  A tree fitted with a limit gives every byte value
// 0..255 a code of at most maxCodeLength bits, so a message of n bytes never
// packs into more than ceil(n * maxCodeLength / 8) + 1 bytes; of all such
// trees it is the one that codes the sample in the fewest bits, and the bytes
// the sample never held take the shortest codes that this leaves them.
//
// What it costs, with the default limit of 16: the sample itself packs about
// 0.1% larger than with generate mode's tree (10 MB of English); messages of
// the sample's kind that were not in it (JSON records, HTTP headers, log
// lines) pack within 0.03% of generate mode's tree, and smaller when the
// sample is small enough to miss some of their bytes.  A limit of 12 costs
// 1% to 1.5%, one of 20 or more next to nothing.  Fitting takes tens of
// microseconds, coding tables included, less than generate mode's tree, and
// grows with the limit.  The tree is canonical: saved, it is an ordinary tree
// file that the huff program codes and expands with.
struct TreeOptions {
  // The longest code, in bits, of any byte value: 8 (every code 8 bits) to 255.
  int maxCodeLength = 16;
};

class Tree {
 public:
  Tree();  // the built-in tree
  // A move copies the handle of the shared tables, as a copy does, so the
  // tree moved from is still the tree it was: no Tree is ever empty, and
  // nothing needs to check for one.
  Tree(const Tree&) = default;
  Tree& operator=(const Tree&) = default;

  // The tree compiled into huff: every byte has a code.
  static Tree builtin();
  // Exactly the tree that generate mode builds from these counts: every byte
  // gets a leaf, and bytes that never occur take long codes.  Counts above
  // 2^63 - 1 throw.
  static Tree fromCounts(const std::array<std::uint64_t, 256>& counts);
  // fromCounts of the byte counts of text.
  static Tree fromText(std::span<const std::uint8_t> text);
  static Tree fromText(std::string_view text);
  // The tree of TreeOptions: every byte value has a code of at most
  // options.maxCodeLength bits, and the counts (or text) are coded in as few
  // bits as that limit allows.  The same counts always give the same tree.
  // A maxCodeLength outside 8..255 throws, and so do counts above
  // 2^63 - 1.
  static Tree fromCounts(const std::array<std::uint64_t, 256>& counts, const TreeOptions& options);
  static Tree fromText(std::span<const std::uint8_t> text, const TreeOptions& options);
  static Tree fromText(std::string_view text, const TreeOptions& options);
  // A tree file loaded as huff loads it: over the built-in tree (an empty file
  // replaces nothing), then checked; throws "Read tree FAILED: reason".
  static Tree load(const std::string& path);

  // Writes the 2566-byte tree file, complete or not at all.
  void save(const std::string& path) const;
  // The code of byte as '0' (left) and '1' (right) characters, "0101" for 't'
  // in the built-in tree; empty when the tree has no leaf for the byte.
  std::string code(std::uint8_t byte) const;

  const detail::CodingTables& codingTables() const noexcept { return *tables_; }

 private:
  explicit Tree(std::shared_ptr<const detail::CodingTables> tables);
  std::shared_ptr<const detail::CodingTables> tables_;
};

// The packed form of text: its codes from the lowest bit of each byte up, then
// a trailer byte with the number of valid bits in the last data byte.  The
// empty text is the single byte 8.  Throws for a byte without a leaf.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> text, const Tree& tree);
std::vector<std::uint8_t> encode(std::string_view text, const Tree& tree);
// The text of packed, as huff expands it (a code cut short at the end is
// completed with 0 bits).  The single byte 8 is the empty text; any other
// input shorter than 2 bytes throws.
std::vector<std::uint8_t> decode(std::span<const std::uint8_t> packed, const Tree& tree);

// For callers that reuse their buffers: the same bytes, written into out, and
// their number returned.  An out too small for the result throws (its contents
// are then unspecified); a size bound always suffices.
std::size_t encodeTo(std::span<const std::uint8_t> text, const Tree& tree, std::span<std::uint8_t> out);
std::size_t decodeTo(std::span<const std::uint8_t> packed, const Tree& tree, std::span<std::uint8_t> out);
// The largest result for an input of this size (saturating at SIZE_MAX).
std::size_t encodedSizeBound(std::size_t textSize, const Tree& tree);
std::size_t decodedSizeBound(std::size_t packedSize, const Tree& tree);

// The files as `huff TEXT PACKED TREE` and `huff TEXT PACKED TREE x` write
// them: the names are checked to be different files first, and the output
// appears complete or not at all (any earlier file of its name is left as it
// was when a run fails).  The file named is the one rewritten: through a
// symbolic link its target, and a file with other hard links keeps them (the
// new content is copied into it once complete).  Only where no temporary can
// be made beside a file that may be written (a folder the caller cannot write
// into) is the file rewritten in place, and a failure then leaves it cut short.
void compressFile(const std::string& text, const std::string& packed, const Tree& tree);
void expandFile(const std::string& packed, const std::string& text, const Tree& tree);

}  // namespace huff

#pragma GCC visibility pop
