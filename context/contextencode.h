// Coding a text with a context model, as CONTEXT_STREAMS streams side by
// side: part k of the text, from contextPartStart(n, k), coded as stream
// k, the streams one after another bit after bit (stream k begins at the
// bit after stream k-1's last), the last byte filled up with 0 bits, so
// that the streams take their bits' sum in whole bytes and a frame's size
// follows from the counts of its pairs.  Each byte is coded with the tree
// that the map gives its context, the byte before it in its part
// (CONTEXT_FIRST for the first byte of a part), or for a model whose source
// is Beside, the byte at the same place in the text beside it.
//
// The bits are taken from the highest bit of each byte down, a code's
// first bit first: then a decoder's table index is the next bits as a
// number, and every code fills one run of a table (contextdecode.cpp).
//
// The coder keeps the codes as 32-bit words, code << 8 | length, one table
// of 256 for each tree, and adds four codes (at most 48 bits) to a 64-bit
// accumulator between two stores, so the only chain from one byte to the
// next is the accumulator's shift: the context is read from the text, not
// found from the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "context/contextmodel.h"

namespace huff {

struct ContextEncoder {
  std::vector<std::uint32_t> codes;  // tree * 256 + byte: code << 8 | length, or a word with bit 31 set for a byte without a code
  std::array<std::uint16_t, 256> treeAt{};  // context -> the first entry of its tree in codes
  bool beside = false;  // the contexts are the bytes of the text beside
};

// For a model that has passed contextModelCheck.
void contextEncoderInit(ContextEncoder* encoder, const ContextModel& model);

// Bytes past the streams that the coder may write (with 0 bits) as it goes.
inline constexpr std::size_t CONTEXT_ENCODE_MARGIN = 8;

// Room that contextEncode needs for a text of textBytes bytes, whatever its
// codes.
constexpr std::size_t contextEncodeBound(std::size_t textBytes) {
  return textBytes / 8 * CONTEXT_CODE_BITS_MAX + (textBytes % 8 * CONTEXT_CODE_BITS_MAX + 7) / 8 +
         CONTEXT_ENCODE_MARGIN;
}

struct ContextEncodeResult {
  std::size_t produced = 0;  // bytes of all the streams together
  bool complete = false;     // false: a byte without a code, or out ran short; nothing is of use
};

// Codes text into out, and the streams' sizes in bits into bits.  out needs
// CONTEXT_ENCODE_MARGIN bytes of room past the streams (contextEncodeBound
// is always enough).  beside: for a model whose source is Beside, the text
// beside, of text's size (else not looked at; a size that differs codes
// nothing).
ContextEncodeResult contextEncode(const ContextEncoder* encoder, std::span<const std::uint8_t> text,
                                  std::span<std::uint8_t> out, ContextBits* bits,
                                  std::span<const std::uint8_t> beside = {});

// The bits each stream of text takes, without coding it; false for a text
// with a byte the model does not code.
bool contextCodedBits(const ContextEncoder* encoder, std::span<const std::uint8_t> text, ContextBits* bits,
                      std::span<const std::uint8_t> beside = {});

}  // namespace huff
