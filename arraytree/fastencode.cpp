// Table-driven compression (see fastcode.h).
//
// Codes of up to 56 bits travel in the first word of their FastCodeWord.  Four
// bytes whose codes fit 56 bits together are OR-ed into the accumulator one
// after the other and written out with one unaligned 8-byte store, since at
// most 7 bits are pending before them; anything else (a long code, a byte
// without a leaf, the last bytes of the text) goes one byte at a time.
#include <bit>
#include <cstring>

#include "arraytree/fastcode.h"

constexpr unsigned QUICK_GROUP_BITS = 56;
constexpr unsigned LONG_PIECE_BITS = 32;

static void storeLittle64(std::uint8_t* at, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
  } else {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

static void collectCodes(const arrayTree* tree, std::int16_t node, FastCodeWord code, FastEncoder* encoder) {
  const arrayTreeNode& at = tree->arrayTree[node];
  if (at.Left == NO_NODE) {
    code.quickLength = code.length <= QUICK_GROUP_BITS ? code.length : FAST_CODE_SLOW;
    encoder->codes[static_cast<unsigned char>(at.Node)] = code;
    return;
  }
  FastCodeWord child = code;
  child.length = static_cast<std::uint16_t>(code.length + 1);
  collectCodes(tree, at.Left, child, encoder);
  child.bits[code.length / 64] |= std::uint64_t{1} << (code.length % 64);
  collectCodes(tree, at.Right, child, encoder);
}

void fastEncoderInit(FastEncoder* encoder, const arrayTree* tree) {
  for (FastCodeWord& code : encoder->codes) code = FastCodeWord{{}, 0, FAST_CODE_SLOW};
  collectCodes(tree, arrayTreeTop(tree), FastCodeWord{{}, 0, 0}, encoder);
}

namespace {
// The accumulator while a block is coded: held in locals so that it stays in registers.
struct Accumulator {
  std::uint64_t bits;
  unsigned count;
  std::uint8_t* out;

  void add(std::uint64_t code, unsigned length) {
    bits |= code << count;
    count += length;
  }
  // Moves the whole bytes out; count must be at most 63.
  void flush() {
    storeLittle64(out, bits);
    out += count / 8;
    bits >>= count & ~7u;
    count &= 7;
  }
};
}  // namespace

static void addLongCode(Accumulator* acc, const FastCodeWord& code) {
  for (unsigned at = 0; at < code.length; at += LONG_PIECE_BITS) {
    const unsigned length = code.length - at < LONG_PIECE_BITS ? code.length - at : LONG_PIECE_BITS;
    const std::uint64_t piece = (code.bits[at / 64] >> (at % 64)) & ((std::uint64_t{1} << length) - 1);
    acc->add(piece, length);
    acc->flush();
  }
}

FastEncodeResult fastEncode(const FastEncoder* encoder, FastBitWriter* writer, std::span<const std::uint8_t> text,
                            std::span<std::uint8_t> out) {
  const FastCodeWord* codes = encoder->codes.data();
  const std::uint8_t* in = text.data();
  const std::uint8_t* const end = in + text.size();
  const std::uint8_t* const outLimit = out.data() + (out.size() - FAST_ENCODE_MIN_ROOM);
  Accumulator acc{writer->pending, writer->count, out.data()};
  int missing = -1;

  while (in != end && acc.out <= outLimit) {
    if (end - in >= 4) {
      const FastCodeWord& c0 = codes[in[0]];
      const FastCodeWord& c1 = codes[in[1]];
      const FastCodeWord& c2 = codes[in[2]];
      const FastCodeWord& c3 = codes[in[3]];
      if (unsigned{c0.quickLength} + c1.quickLength + c2.quickLength + c3.quickLength <= QUICK_GROUP_BITS) {
        acc.add(c0.bits[0], c0.length);
        acc.add(c1.bits[0], c1.length);
        acc.add(c2.bits[0], c2.length);
        acc.add(c3.bits[0], c3.length);
        acc.flush();
        in += 4;
        continue;
      }
    }
    const FastCodeWord& code = codes[*in];
    if (code.length == 0) {
      missing = *in;
      break;
    }
    if (code.quickLength != FAST_CODE_SLOW) {
      acc.add(code.bits[0], code.length);
      acc.flush();
    } else {
      addLongCode(&acc, code);
    }
    ++in;
  }

  writer->pending = acc.bits;
  writer->count = acc.count;
  return FastEncodeResult{static_cast<std::size_t>(in - text.data()), static_cast<std::size_t>(acc.out - out.data()),
                          missing};
}

std::size_t fastEncodeFinish(FastBitWriter* writer, std::uint8_t out[2]) {
  std::size_t written = 0;
  if (writer->count > 0) out[written++] = static_cast<std::uint8_t>(writer->pending);
  out[written++] = static_cast<std::uint8_t>(writer->count > 0 ? writer->count : 8);
  *writer = FastBitWriter{};
  return written;
}
