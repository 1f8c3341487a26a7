// Context coding (see contextencode.h).
#include "context/contextencode.h"

#include <algorithm>

#include "files/endian.h"

namespace huff {

namespace {

constexpr unsigned LENGTH_MASK = 0xFF;
constexpr unsigned CODE_SHIFT = 8;
// Codes between two stores: four of at most 12 bits over at most 7 held.
constexpr unsigned CODES_A_STORE = 4;
static_assert(7 + CODES_A_STORE * CONTEXT_CODE_BITS_MAX <= 64, "the accumulator holds the codes of a store");

void storeBigEndian64(std::uint8_t* at, std::uint64_t value) { storeLittleEndian<std::uint64_t>(at, __builtin_bswap64(value)); }

// One stream: the codes of part, from its first byte's context on.
struct StreamCoder {
  const std::uint32_t* codes;
  const std::uint16_t* treeAt;
  std::uint64_t held = 0;  // the low count bits are the stream's next bits
  unsigned count = 0;
  std::uint32_t absent = 0;  // the OR of every code word less 1 that had no code: its top bit is set then
  std::uint8_t context = CONTEXT_FIRST;

  void add(std::uint8_t byte) {
    const std::uint32_t code = codes[treeAt[context] + byte];
    absent |= code - 1;
    held = held << (code & 63) | code >> CODE_SHIFT;
    count += code & LENGTH_MASK;
    context = byte;
  }
  // Whole bytes out.  (Two shifts, so that a count of 0, after bytes
  // without a code, shifts by no more than 63.)
  std::uint8_t* store(std::uint8_t* out) {
    storeBigEndian64(out, held << (63 - count) << 1);
    out += count >> 3;
    count &= 7;
    return out;
  }
};

}  // namespace

void contextEncoderInit(ContextEncoder* encoder, const ContextModel& model) {
  encoder->codes.assign(model.trees.size() * 256, 0);
  for (std::size_t tree = 0; tree < model.trees.size(); ++tree) {
    const ContextLengths& lengths = model.trees[tree];
    // Canonical codes: by length, then by byte.
    std::uint32_t next = 0;
    for (unsigned length = 1; length <= CONTEXT_CODE_BITS_MAX; ++length) {
      for (int byte = 0; byte < 256; ++byte) {
        if (lengths[byte] == length) encoder->codes[tree * 256 + byte] = next++ << CODE_SHIFT | length;
      }
      next <<= 1;
    }
  }
  for (int context = 0; context < 256; ++context) {
    const unsigned tree = model.map[context] < model.trees.size() ? model.map[context] : 0;
    encoder->treeAt[context] = static_cast<std::uint16_t>(tree * 256);
  }
}

ContextEncodeResult contextEncode(const ContextEncoder* encoder, std::span<const std::uint8_t> text,
                                  std::span<std::uint8_t> out, ContextBits* bits) {
  std::uint8_t* to = out.data();
  std::uint8_t* const end = out.data() + out.size();
  std::uint32_t absent = 0;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    const std::uint8_t* from = text.data() + contextPartStart(text.size(), part);
    const std::uint8_t* const partEnd = text.data() + contextPartStart(text.size(), part + 1);
    std::uint8_t* const streamStart = to;
    StreamCoder coder{encoder->codes.data(), encoder->treeAt.data()};
    for (; partEnd - from >= CODES_A_STORE; from += CODES_A_STORE) {
      if (end - to < static_cast<std::ptrdiff_t>(CONTEXT_ENCODE_MARGIN)) return {};
      coder.add(from[0]);
      coder.add(from[1]);
      coder.add(from[2]);
      coder.add(from[3]);
      to = coder.store(to);
    }
    for (; from != partEnd; ++from) coder.add(*from);
    if (coder.count > 0) {
      if (end - to < static_cast<std::ptrdiff_t>(CONTEXT_ENCODE_MARGIN)) return {};
      to = coder.store(to);
    }
    // The last bits, at the top of the byte at to, which the store filled up with 0 bits.
    (*bits)[part] = 8 * static_cast<std::uint64_t>(to - streamStart) + coder.count;
    if (coder.count > 0) ++to;
    absent |= coder.absent;
  }
  if ((absent >> 31) != 0) return {};
  return ContextEncodeResult{static_cast<std::size_t>(to - out.data()), true};
}

bool contextCodedBits(const ContextEncoder* encoder, std::span<const std::uint8_t> text, ContextBits* bits) {
  std::uint32_t absent = 0;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    std::uint64_t sum = 0;
    std::uint8_t context = CONTEXT_FIRST;
    const std::size_t end = contextPartStart(text.size(), part + 1);
    for (std::size_t at = contextPartStart(text.size(), part); at < end; ++at) {
      const std::uint32_t code = encoder->codes[encoder->treeAt[context] + text[at]];
      absent |= code - 1;
      sum += code & LENGTH_MASK;
      context = text[at];
    }
    (*bits)[part] = sum;
  }
  return (absent >> 31) == 0;
}

}  // namespace huff
