// Table-driven encoding over an array tree: whole blocks of bytes in memory,
// for the fast engine.  The results are bit for bit those of following the
// tree one step at a time.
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
// Every tree handed to these functions has passed arrayTreeCheck, so codes are
// 1 to 255 bits long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "arraytree/arraytree.h"

namespace huff {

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

}  // namespace huff
