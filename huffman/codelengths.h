// Codes given by their lengths alone: lengths fitted to byte counts, the check
// that a set of lengths makes a whole tree, and the canonical tree they stand
// for.
//
// Canonical order puts shorter codes to the left and, within one length, the
// smaller byte to the left, so the 256 lengths fix the tree.
// codeLengthsOptimal gives Huffman lengths over the bytes that occur, however
// long the counts make them (up to 255 bits; the engine codes any tree of 512
// nodes).  Bytes that do not occur get no code.
#pragma once

#include <array>
#include <cstdint>

#include "arraytree/arraytree.h"
#include "huffman/build.h"

namespace huff {

using CodeLengths = std::array<int, 256>;  // 0 for a byte without a code

inline constexpr int CODE_LENGTH_MAX = 255;  // the deepest leaf of 256 in a tree of 512 nodes

// Huffman code lengths over the bytes that occur (two-queue construction on
// counts sorted by count, then byte, so equal counts always give the same
// lengths).  One byte value alone gives that byte and one other the length 1,
// since a tree needs two leaves; all-zero counts give no codes.  codeBits, when
// given, receives the sum of count times length.
CodeLengths codeLengthsOptimal(const FrequencyTable& counts, std::uint64_t* codeBits = nullptr);

// Null when the lengths make a whole tree (at least two codes, each 1 to 255
// bits, Kraft sum exactly 1), else why not, in static storage.
const char* codeLengthsFault(const CodeLengths& lengths);

// For lengths that have passed codeLengthsFault: the canonical tree, root at
// node 0, internal nodes holding INTERNAL_SYMBOL, every node above the last
// one used all zero.  Allocates nothing.
void codeLengthsCanonicalTree(const CodeLengths& lengths, arrayTree* tree);

}  // namespace huff
