// A frame's tree as its 256 code lengths: the optimal lengths for a frame's
// counts, the canonical tree those lengths stand for, and the few bytes that
// store them in a frame header.
//
// Canonical order puts shorter codes to the left and, within one length, the
// smaller byte to the left, so the lengths alone fix the tree and a frame
// needs no tree image.  Lengths run up to 255 bits (the engine codes any tree
// of 512 nodes), so no length limit is applied and the codes stay optimal.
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
#include "huffman/build.h"
#include "hz/trees.h"

namespace huff {

inline constexpr std::size_t HZ_LENGTHS_MAP_BYTES = 32;

// Huffman code lengths over the bytes that occur (two-queue construction on
// counts sorted by count, then byte, so equal counts always give the same
// lengths).  A frame of one byte value gives that byte and one other the
// length 1, since a tree needs two leaves.  All-zero counts give no codes.
CodeLengths hzOptimalLengths(const FrequencyTable& counts);

// What the lengths hzOptimalLengths gives would cost, without the lengths
// themselves: the code bits and the bytes of the stored lengths.
struct HzTreeCost {
  std::uint64_t codeBits = 0;
  std::size_t lengthsBytes = 0;
};
HzTreeCost hzOptimalCost(const FrequencyTable& counts);

// Null when the lengths make a whole tree (at least two codes, each 1 to 255
// bits, Kraft sum exactly 1), else why not, in static storage.
const char* hzLengthsFault(const CodeLengths& lengths);

// For lengths that have passed hzLengthsFault: the canonical tree, root at
// node 0, internal nodes holding INTERNAL_SYMBOL.
void hzCanonicalTree(const CodeLengths& lengths, arrayTree* tree);

std::size_t hzLengthsBytes(const CodeLengths& lengths);
void hzPutLengths(const CodeLengths& lengths, std::vector<std::uint8_t>* bytes);

// Stored lengths are read in two steps: the first HZ_LENGTHS_HEAD_BYTES, which
// tell how many bytes follow (hzLengthsRestBytes), then the whole of them.
inline constexpr std::size_t HZ_LENGTHS_HEAD_BYTES = HZ_LENGTHS_MAP_BYTES + 2;
std::size_t hzLengthsRestBytes(std::span<const std::uint8_t, HZ_LENGTHS_HEAD_BYTES> head);
// Null with *lengths set when bytes hold sound lengths, else why not.
const char* hzGetLengths(std::span<const std::uint8_t> bytes, CodeLengths* lengths);

}  // namespace huff
