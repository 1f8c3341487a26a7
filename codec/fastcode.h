// Table-driven coding over an array tree: whole blocks of bytes in memory, for
// the fast engine.  The results are bit for bit those of following the tree one
// step at a time.
//
// Bits are numbered as the packed format stores them: stream bit k is bit
// (k mod 8) of byte (k div 8).  A code word holds the steps of its path in the
// same order, bit k set when step k goes Right, so a code is OR-ed into the
// output at the current bit position without reversing it.
//
// The encoder keeps up to 63 pending bits in a 64-bit accumulator and writes
// it out eight bytes at a time; only whole bytes leave the accumulator, so at
// most 7 bits are pending between calls.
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

// A byte's code: up to 256 bits in four words, the first step in bit 0 of word 0.
struct FastCodeWord {
  std::array<std::uint64_t, 4> bits;
  std::uint16_t length;  // 0: the byte has no leaf
};

// The code of a byte in one word, for codes of up to FAST_QUICK_BITS bits,
// and its length beside it in a table of its own, so that a length needs no
// unpacking.  Longer codes, and bytes without a leaf, have the length
// FAST_QUICK_NONE, so that no group of lengths that holds one adds up to a
// length that fits.
constexpr unsigned FAST_QUICK_BITS = 56;
constexpr std::uint8_t FAST_QUICK_NONE = 0xFF;

struct FastEncoder {
  std::array<std::uint64_t, 256> quickCode;   // 0 where the length is FAST_QUICK_NONE
  std::array<std::uint8_t, 256> quickLength;
  std::array<std::uint16_t, 256> length;      // every code's length, 0 for a byte without a leaf
  std::array<FastCodeWord, 256> codes;
};

// Bits already coded but not yet a whole byte of output.
struct FastBitWriter {
  std::uint64_t pending = 0;  // bits above count are 0
  unsigned count = 0;         // 0 to 7
};

// Output room below which fastEncode returns to have its output taken away.
constexpr std::size_t FAST_ENCODE_MIN_ROOM = 256;

struct FastEncodeResult {
  std::size_t consumed;  // bytes of text coded
  std::size_t produced;  // whole bytes written to the output
  int missing;           // the byte that stopped coding because it has no leaf, else -1
};

// When two leaves hold the same byte, the later one in left-first order gives its code.
void fastEncoderInit(FastEncoder* encoder, const arrayTree* tree);

// Codes text until it is all coded, a byte without a leaf comes (it is not
// consumed), or fewer than FAST_ENCODE_MIN_ROOM bytes of output are left.
// The output must have room for at least FAST_ENCODE_MIN_ROOM bytes.
FastEncodeResult fastEncode(const FastEncoder* encoder, FastBitWriter* writer, std::span<const std::uint8_t> text,
                            std::span<std::uint8_t> out);

// The number of bits that fastEncode gives the text, so that pieces of one
// text can be coded apart, each at its own place in the stream.  missing is
// set when the text holds a byte without a leaf (the count is then of no use).
std::uint64_t fastCodedBits(const FastEncoder* encoder, std::span<const std::uint8_t> text, bool* missing);

// The packed file's ending: the partial last data byte, if any, and the trailer
// byte (the valid bits of the last data byte, 8 when it is full or there is no
// data at all).  Returns the number of bytes written, 1 or 2.
std::size_t fastEncodeFinish(FastBitWriter* writer, std::uint8_t out[2]);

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
