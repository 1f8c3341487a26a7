// A frame's tree as its 256 code lengths: the optimal lengths for a frame's
// counts, the canonical tree those lengths stand for, and the few bytes that
// store them in a frame header.
//
// The lengths and their trees are those of huffman/codelengths.h: canonical,
// so the lengths alone fix the tree and a frame needs no tree image, and
// without a length limit (the engine codes any tree of 512 nodes), so the
// codes stay optimal.
//
// Stored lengths: a 32-byte map of the bytes that have a code (bit b%8 of byte
// b/8), the shortest length, the width w in bits (0 to 8) of each length's
// excess over the shortest, then the excess of each mapped byte in ascending
// order, w bits each, lowest bit first, padded with 0 bits to a whole byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "huffman/build.h"
#include "huffman/codelengths.h"

namespace huff {

inline constexpr std::size_t HZ_LENGTHS_MAP_BYTES = 32;

// A frame's lengths: the Huffman lengths over the bytes that occur.
inline CodeLengths hzOptimalLengths(const FrequencyTable& counts) { return codeLengthsOptimal(counts); }

// The frames' name for the canonical tree.
inline void hzCanonicalTree(const CodeLengths& lengths, arrayTree* tree) { codeLengthsCanonicalTree(lengths, tree); }

// The writer of versions 2 and 3, for the tests that hold the reader to them.
void hzPutLengths(const CodeLengths& lengths, std::vector<std::uint8_t>* bytes);

// Stored lengths are read in two steps: the first HZ_LENGTHS_HEAD_BYTES, which
// tell how many bytes follow (hzLengthsRestBytes), then the whole of them.
inline constexpr std::size_t HZ_LENGTHS_HEAD_BYTES = HZ_LENGTHS_MAP_BYTES + 2;
std::size_t hzLengthsRestBytes(std::span<const std::uint8_t, HZ_LENGTHS_HEAD_BYTES> head);
// Done with *lengths set when bytes hold sound lengths; else LengthsRefused
// with why not (LengthsCutShort, LengthsUnsound, or those of
// codeLengthsCheck), *lengths untouched.
Failure hzGetLengths(std::span<const std::uint8_t> bytes, CodeLengths* lengths);

}  // namespace huff
