// Table-driven decoding over an array tree: whole blocks of bytes in memory,
// for the fast engine.  The results are bit for bit those of following the
// tree one step at a time.
//
// Bits are numbered as the packed format stores them: stream bit k is bit
// (k mod 8) of byte (k div 8), the first step of a code first.
//
// The decoder looks the next FAST_DECODE_TABLE_BITS bits up in one table.  An
// entry gives up to three bytes whose codes fit in those bits together, or,
// for a code longer than the index, the long table that the index bits lead
// to; the code then goes on through long tables, each as wide as the longest
// code below it needs, up to the index.  The tables are filled from the
// leaves' codes, taken from a tree or made from canonical code lengths.
//
// Every tree handed to these functions has passed arrayTreeCheck, so codes are
// 1 to FAST_CODE_MAX_BITS bits long and every walk ends at a leaf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arraytree/arraytree.h"

namespace huff {

constexpr int FAST_CODE_MAX_BITS = 255;
constexpr int FAST_DECODE_TABLE_BITS = 12;

// Entry layout: bits 0..5 the bits consumed, bits 6..29 the bytes, first one
// lowest, bits 30..31 the number of bytes decoded.  A code longer than the
// index has an entry of no bits and no bytes, with bits 6..15 holding the long
// table that the rest of the code goes on in.
constexpr unsigned FAST_ENTRY_LENGTH_MASK = 63;
constexpr unsigned FAST_ENTRY_BYTES_SHIFT = 6;
constexpr unsigned FAST_ENTRY_COUNT_SHIFT = 30;
constexpr unsigned FAST_ENTRY_MAX_BYTES = 3;

// single gives the first code of an index on its own: its byte in bits 0..7
// and its length above them, or 0 for a code longer than the index.
//
// Codes longer than the index go on through long tables: longTables[n] gives
// where table n starts in longEntries (bits 0..23) and how many bits it
// takes (bits 24..31, 1 to FAST_DECODE_TABLE_BITS).  An entry is the leaf
// that the next bits reach (FAST_LONG_LEAF set, the bits it takes in bits
// 8..11, the byte in bits 0..7) or the long table that all of them lead to.
// A whole tree of TREE_NODES nodes has fewer internal nodes than 256.
struct FastDecoder {
  std::array<std::uint32_t, 1u << FAST_DECODE_TABLE_BITS> table;
  std::array<std::uint16_t, 1u << FAST_DECODE_TABLE_BITS> single;
  std::array<std::uint32_t, 256> longTables;
  std::vector<std::uint16_t> longEntries;
};
constexpr std::uint16_t FAST_LONG_LEAF = 0x8000;

// Bytes readable past the last bit that a decode may look at.
constexpr std::size_t FAST_DECODE_PAD = 16;

// Output room below which fastDecode returns to have its output taken away.
constexpr std::size_t FAST_DECODE_MIN_ROOM = 32;

struct FastDecodeResult {
  std::uint64_t endBit;  // where the next code begins
  std::size_t produced;  // bytes decoded
};

// A decoder set up again keeps the room of its long tables, so a decoder that
// is set up for frame after frame allocates only when a tree needs more.
void fastDecoderInit(FastDecoder* decoder, const arrayTree* tree);

// The decoder of the canonical tree of these code lengths (shorter codes to
// the left, and within one length the smaller byte; 0 for a byte without a
// code), without the tree: the same decoding as fastDecoderInit over that
// tree.  False, and the decoder of no use, when the lengths do not make a
// whole tree (two codes or more, each 1 to FAST_CODE_MAX_BITS bits, that
// leave no sequence of bits without a code).
bool fastDecoderInitLengths(FastDecoder* decoder, std::span<const int, 256> lengths);

// Bytes of data that fastDecode may read for codes that begin before stopBit.
constexpr std::size_t fastDecodeReach(std::uint64_t stopBit) {
  return static_cast<std::size_t>((stopBit + FAST_CODE_MAX_BITS + 7) / 8) + FAST_DECODE_PAD;
}

// Decodes every code that begins at or after startBit and before stopBit, until
// fewer than FAST_DECODE_MIN_ROOM bytes of output are left.  The bits from
// startBit to stopBit + FAST_CODE_MAX_BITS must be the stream's own (a stream
// that ends sooner goes on with 0 bits), and data must hold
// fastDecodeReach(stopBit) readable bytes.
FastDecodeResult fastDecode(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t startBit,
                            std::uint64_t stopBit, std::span<std::uint8_t> out);

// Decodes the one code that begins at *bit and moves *bit past it; data must
// hold fastDecodeReach(*bit + 1) readable bytes.
std::uint8_t fastDecodeOne(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t* bit);

// As fastDecode, one code at a time, and where each code begins is kept:
// starts[n] is the bit of the n-th code less startBit.  Output room and
// starts must hold one entry per bit from startBit to stopBit.
FastDecodeResult fastDecodeMarking(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t startBit,
                                   std::uint64_t stopBit, std::span<std::uint8_t> out, std::uint32_t* starts);

}  // namespace huff
