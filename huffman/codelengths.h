// Codes given by their lengths alone: lengths fitted to byte counts, the check
// that a set of lengths makes a whole tree, the canonical tree they stand
// for, the lengths of any tree, and what a text costs in them.
//
// Canonical order puts shorter codes to the left and, within one length, the
// smaller byte to the left, so the 256 lengths fix the tree.  Two fits:
//
// - codeLengthsOptimal: Huffman lengths over the bytes that occur, however
//   long the counts make them (up to 255 bits; the engine codes any tree of
//   512 nodes).  Bytes that do not occur get no code.
// - codeLengthsLimited: a length for every byte value, none above a limit, with
//   the fewest code bits on the counts that the limit allows.  It is the tree
//   for coding other data than the sample: a byte the sample never held costs
//   at most the limit, not the hundreds of bits of a long chain.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "huffman/build.h"

namespace huff {

using CodeLengths = std::array<int, 256>;  // 0 for a byte without a code

inline constexpr int CODE_LENGTH_MAX = 255;  // the deepest leaf of 256 in a tree of 512 nodes
inline constexpr int CODE_LENGTH_LIMIT_MIN = 8;  // the shortest limit under which 256 codes fit

// Huffman code lengths over the bytes that occur (two-queue construction on
// counts sorted by count, then byte, so equal counts always give the same
// lengths).  One byte value alone gives that byte and one other the length 1,
// since a tree needs two leaves; all-zero counts give no codes.  codeBits, when
// given, receives the sum of count times length.
CodeLengths codeLengthsOptimal(const FrequencyTable& counts, std::uint64_t* codeBits = nullptr);

// Lengths of at most maxLength bits (CODE_LENGTH_LIMIT_MIN to CODE_LENGTH_MAX)
// for all 256 byte values, negative counts taken as 0; see
// codeLengthsPackageMerge.  Returns false, lengths untouched, for a
// maxLength outside that range.
bool codeLengthsLimited(const FrequencyTable& counts, int maxLength, CodeLengths* lengths);

// The length-limited code of counts.size() symbols (2 to 256), each given a
// length of 1 to maxLength bits (1 to CODE_LENGTH_MAX) in lengths (of the same
// size).  Of all such codes it has the fewest code bits on the counts, and of
// those, the shortest codes in sum for the symbols of count 0: the symbols
// the counts never saw take the shortest codes the others leave room for.
// Returns false, lengths untouched, when the sizes or maxLength are out of
// range or counts.size() symbols do not fit in codes of maxLength bits.
//
// Package-merge: at each depth from maxLength up, the symbols' weights are
// merged with the packages made by pairing the two lightest items of the
// depth below; the 2n - 2 lightest items at depth 1 say which symbols are
// lengthened at each depth.  Memory is O(n * maxLength), time at most that
// (it stops at the depth where the lists stop changing).  Counts
// whose sum reaches 2^56 are scaled down first (a count above 0 stays above
// 0), so that no package weight overflows; the lengths are then optimal for
// the scaled counts.
bool codeLengthsPackageMerge(std::span<const std::uint64_t> counts, int maxLength, std::span<int> lengths);

// The same code bits as codeLengthsPackageMerge, found faster where the
// limit is seldom reached: Huffman's lengths when none passes maxLength
// (the code of fewest bits then keeps within it), package-merge otherwise
// and for counts of 0.  The lengths may differ from package-merge's where
// several codes have the fewest bits.
bool codeLengthsWithin(std::span<const std::uint64_t> counts, int maxLength, std::span<int> lengths);

// Done when the lengths make a whole tree (at least two codes, each 1 to 255
// bits, Kraft sum exactly 1), else LengthsRefused with why not: LengthAbove255
// (also a negative length), FewerThanTwoCodes or NotWhole.
Failure codeLengthsCheck(const CodeLengths& lengths);

// The code length of every byte in a tree that has passed arrayTreeCheck:
// the depth of its leaf, 0 for a byte without one.
CodeLengths codeLengthsOfTree(const arrayTree& tree);
// The bits of the codes of a text with these counts; bytes without a code
// are not counted.
std::uint64_t codeLengthsBits(const FrequencyTable& counts, const CodeLengths& lengths);

// For lengths that have passed codeLengthsCheck: the canonical tree, root at
// node 0, internal nodes holding INTERNAL_SYMBOL, every node above the last
// one used all zero.  Allocates nothing.
void codeLengthsCanonicalTree(const CodeLengths& lengths, arrayTree* tree);

}  // namespace huff
