// Table-driven compression (see fastcode.h).
//
// Codes of up to 56 bits travel in one word with their length.  Four bytes
// whose codes fit 56 bits together are OR-ed into the accumulator one
// after the other and written out with one unaligned 8-byte store, since at
// most 7 bits are pending before them; anything else (a long code, a byte
// without a leaf, the last bytes of the text) goes one byte at a time.
#include <bit>
#include <cstring>

#include "arraytree/fastcode.h"

constexpr unsigned QUICK_GROUP_BITS = FAST_QUICK_BITS;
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
    const unsigned char byte = static_cast<unsigned char>(at.Node);
    encoder->codes[byte] = code;
    encoder->quick[byte] = code.length <= FAST_QUICK_BITS ? code.bits[0] << 8 | code.length : FAST_QUICK_NONE;
    return;
  }
  FastCodeWord child = code;
  child.length = static_cast<std::uint16_t>(code.length + 1);
  collectCodes(tree, at.Left, child, encoder);
  child.bits[code.length / 64] |= std::uint64_t{1} << (code.length % 64);
  collectCodes(tree, at.Right, child, encoder);
}

void fastEncoderInit(FastEncoder* encoder, const arrayTree* tree) {
  encoder->quick.fill(FAST_QUICK_NONE);
  encoder->codes.fill(FastCodeWord{{}, 0});
  collectCodes(tree, arrayTreeTop(tree), FastCodeWord{{}, 0}, encoder);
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

static unsigned quickLength(std::uint64_t quick) { return static_cast<unsigned>(quick & 0xFF); }

// Codes groups of four bytes up to groupsEnd, or to the first group whose
// codes do not fit the accumulator together.  Returns where it stopped.
static const std::uint8_t* addQuickGroups(Accumulator* accumulator, const std::uint64_t* quick,
                                          const std::uint8_t* in, const std::uint8_t* groupsEnd) {
  Accumulator acc = *accumulator;
  for (; in != groupsEnd; in += 4) {
    const std::uint64_t q0 = quick[in[0]];
    const std::uint64_t q1 = quick[in[1]];
    const std::uint64_t q2 = quick[in[2]];
    const std::uint64_t q3 = quick[in[3]];
    const unsigned at1 = acc.count + quickLength(q0);
    const unsigned at2 = at1 + quickLength(q1);
    const unsigned at3 = at2 + quickLength(q2);
    const unsigned end = at3 + quickLength(q3);
    if (end - acc.count > QUICK_GROUP_BITS) break;
    acc.bits |= (q0 >> 8) << acc.count | (q1 >> 8) << at1 | (q2 >> 8) << at2 | (q3 >> 8) << at3;
    acc.count = end;
    acc.flush();
  }
  *accumulator = acc;
  return in;
}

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
  const std::uint64_t* quick = encoder->quick.data();
  const std::uint8_t* in = text.data();
  const std::uint8_t* const end = in + text.size();
  const std::uint8_t* const outLimit = out.data() + (out.size() - FAST_ENCODE_MIN_ROOM);
  Accumulator acc{writer->pending, writer->count, out.data()};
  int missing = -1;

  while (in != end && acc.out <= outLimit) {
    // A group moves the output on by at most 7 bytes, so this many groups stay
    // within the room that the limit keeps.
    const std::size_t groupsByRoom = static_cast<std::size_t>(outLimit - acc.out) / 7 + 1;
    const std::size_t groupsByText = static_cast<std::size_t>(end - in) / 4;
    const std::size_t groups = groupsByRoom < groupsByText ? groupsByRoom : groupsByText;
    const std::uint8_t* const groupsEnd = in + 4 * groups;
    in = addQuickGroups(&acc, quick, in, groupsEnd);
    if (in == groupsEnd && groups > 0) continue;

    // One byte on its own: a long code, a byte without a leaf, or the last bytes of the text.
    const FastCodeWord& code = encoder->codes[*in];
    if (code.length == 0) {
      missing = *in;
      break;
    }
    if (quick[*in] != FAST_QUICK_NONE) {
      acc.add(quick[*in] >> 8, quickLength(quick[*in]));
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
