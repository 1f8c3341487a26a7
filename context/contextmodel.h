// A context model: K code trees and a map that chooses, for each byte, the
// tree it is coded with from the value of its context, by default the byte
// before it.  A Huffman code over single bytes cannot go below the order-0
// entropy of the text; choosing the tree by the byte before lets it reach
// towards the order-1 entropy (on English about 3.4 bits a byte against
// 4.6) at the price of the trees and the map, which a frame carries or takes
// from the frame before.
//
// The trees are given by their code lengths, as canonical codes: shorter
// codes first and, within a length, the smaller byte first, each code's
// first bit being the highest bit of its value.  Lengths are limited to
// CONTEXT_CODE_BITS_MAX so that a decoder finds any code, and often two, in
// one table look-up: the decoding tables of K trees take K << bits entries.
//
// Where the context comes from is the model's ContextSource: the byte
// before in the same stream (the first byte of every stream has the context
// 0, as though each stream followed a zero byte, so that the streams decode
// independently), or the byte at the same place in a second text of the
// same length given beside the one coded, which its reader has before it
// (of arrays of numbers, the same value's byte in the plane above: the
// exponent byte of a float says much of its next byte).  Further sources
// plug in as further values: the fit, the stored form and the map take a
// context value whatever it is the value of; only the kernels know where it
// is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/interleave.h"
#include "common/failure.h"

namespace huff {

inline constexpr unsigned CONTEXT_TREES_MAX = 64;
inline constexpr unsigned CONTEXT_CODE_BITS_MAX = 12;
// The streams of a frame's text, each the codes of one part of it, cut as
// interleave.h cuts a text (interleavedPartStart): of 4, 6 and 8, six
// decoded fastest side by side in bench/context.cpp, a fifth faster than
// four for one tree and a tenth for sixteen (the chain of look-ups of one
// stream, table load, shift and the next index, is longer than four lanes
// cover), and eight were no faster than six.
inline constexpr unsigned CONTEXT_STREAMS = 6;
using ContextBits = InterleavedBits<CONTEXT_STREAMS>;

// Where part k of a text of textBytes bytes begins (k = CONTEXT_STREAMS: its end).
constexpr std::size_t contextPartStart(std::size_t textBytes, unsigned part) {
  return interleavedPartStart<CONTEXT_STREAMS>(textBytes, part);
}
// The streams of a text lie one after another bit after bit, the last
// byte filled up with 0 bits: their bytes, of these sizes in bits.
constexpr std::uint64_t contextStreamBytes(const ContextBits& bits) {
  std::uint64_t sum = 0;
  for (const std::uint64_t streamBits : bits) sum += streamBits;
  return sum / 8 + (sum % 8 != 0);
}
// The context of the first byte of each stream.
inline constexpr std::uint8_t CONTEXT_FIRST = 0;

enum class ContextSource : std::uint8_t {
  PreviousByte = 0,  // the byte before, in the same stream
  Beside = 1,        // the byte at the same place in the text beside
};
// The highest source a model may name.
inline constexpr ContextSource CONTEXT_SOURCE_LAST = ContextSource::Beside;

// A tree's code length for each byte, 0 for a byte without a code.
using ContextLengths = std::array<std::uint8_t, 256>;

struct ContextModel {
  ContextSource source = ContextSource::PreviousByte;
  std::vector<ContextLengths> trees;  // 1 to CONTEXT_TREES_MAX
  std::array<std::uint8_t, 256> map{};  // context value -> tree; all 0 with one tree
};

// Whether a context can occur with the model: with Beside, every byte can
// (the text beside is not the model's); with the byte before, CONTEXT_FIRST
// and the bytes of the alphabet.
bool contextOccurs(const ContextModel& model, const std::array<bool, 256>& alphabet, unsigned context);

// A tree's codes in canonical order: by length, and within a length by
// byte, so that the codes are 0, 1, ... shifted left at each new length.
struct ContextCanonical {
  std::array<std::uint8_t, 256> byte;
  std::array<std::uint8_t, 256> length;
  unsigned count = 0;
};
// For lengths of at most CONTEXT_CODE_BITS_MAX.
ContextCanonical contextCanonical(const ContextLengths& lengths);

// The longest code of any tree.
unsigned contextLongestCode(const ContextModel& model);

// The bytes that have a code in at least one tree.
std::array<bool, 256> contextAlphabet(const ContextModel& model);

// Done when the model can code and decode: 1 to CONTEXT_TREES_MAX trees,
// each with two codes or more of 1 to CONTEXT_CODE_BITS_MAX bits that make
// a whole tree, and every context that can occur (contextOccurs) mapped to
// a tree there is; else LengthsRefused with
// LengthsUnsound or the refusal of the tree that is not whole.  A map entry
// of a context that cannot occur is not looked at.
Failure contextModelCheck(const ContextModel& model);

// Whether text can be coded with the model, cut into its parts: every byte
// has a code in the tree its context chooses.  beside: the text beside it,
// of the same size, for a model whose source is Beside (else not looked at).
bool contextModelCovers(const ContextModel& model, std::span<const std::uint8_t> text,
                        std::span<const std::uint8_t> beside = {});

}  // namespace huff
