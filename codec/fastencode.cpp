// Table-driven compression (see fastencode.h).
//
// Codes of up to 56 bits travel in one word, their lengths in a table beside
// them.  Eight bytes whose codes fit 56 bits together are joined into one word
// and OR-ed into the accumulator, which is written out with one unaligned
// 8-byte store, since at most 7 bits are pending before them; when eight do not
// fit, a run of groups of four follows, and anything else (a long code, a byte without a leaf,
// the last bytes of the text) goes one byte at a time.
//
// A group's codes are joined in pairs, then pairs of pairs, which keeps the
// chain of shifts short and few values live at once.  Only once the group is
// joined do its lengths decide whether it enters the accumulator, so a group
// that does not fit leaves the accumulator as it was.
#include <algorithm>
#include <bit>
#include <cstring>

#include "arraytree/treewalk.h"
#include "codec/fastencode.h"
#include "codec/mytree.h"
#include "common/endian.h"
#include "files/packedstream.h"

namespace huff {

constexpr unsigned GROUP_BITS = FAST_QUICK_BITS;
constexpr unsigned LONG_PIECE_BITS = 32;
constexpr std::size_t WIDE_GROUP = 8;
constexpr std::size_t NARROW_GROUP = 4;
constexpr std::size_t NARROW_RUN = 64;  // narrow groups in a row once a wide one fails
// A group moves the output on by at most 7 bytes.
constexpr std::size_t GROUP_OUTPUT_BYTES = 7;
static_assert(GROUP_BITS + 7 <= 63, "a group and the pending bits fit the accumulator");
static_assert(FAST_QUICK_NONE > GROUP_BITS, "one long code makes any group too long");

namespace {

// The codes of every leaf: their paths on the one walk of the tree
// (arraytree/treewalk.h).  The tree has passed the check, so no code is longer
// than the four words of a FastCodeWord.
void collectCodes(const arrayTree* tree, std::int16_t top, FastEncoder* encoder) {
  arrayTreeForEachLeaf(*tree, top, [&](const ArrayTreePathNode& leaf) {
    const unsigned char byte = static_cast<unsigned char>(leaf.node.Node);
    FastCodeWord code{{}, static_cast<std::uint16_t>(leaf.depth)};
    std::copy_n(leaf.path.begin(), code.bits.size(), code.bits.begin());
    const bool quick = code.length <= FAST_QUICK_BITS;
    encoder->codes[byte] = code;
    encoder->length[byte] = code.length;
    encoder->quickCode[byte] = quick ? code.bits[0] : 0;
    encoder->quickLength[byte] = quick ? static_cast<std::uint8_t>(code.length) : FAST_QUICK_NONE;
  });
}

void buildEncoder(FastEncoder* encoder, const arrayTree* tree) {
  encoder->quickCode.fill(0);
  encoder->quickLength.fill(FAST_QUICK_NONE);
  encoder->length.fill(0);
  encoder->codes.fill(FastCodeWord{{}, 0});
  collectCodes(tree, arrayTreeTop(tree), encoder);
}

}  // namespace

void fastEncoderInit(FastEncoder* encoder, const arrayTree* tree) {
  if (!isBuiltinTree(*tree)) {
    buildEncoder(encoder, tree);
    return;
  }
  static const FastEncoder builtin = [] {
    FastEncoder made;
    buildEncoder(&made, &mytree_data);
    return made;
  }();
  *encoder = builtin;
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
    storeLittleEndian<std::uint64_t>(out, bits);
    out += count / 8;
    bits >>= count & ~7u;
    count &= 7;
  }
};

struct QuickTables {
  const std::uint64_t* code;
  const std::uint8_t* length;
};

// Codes placed one after the other; when their lengths add up to more than
// GROUP_BITS the bits are of no use, but every shift stays defined.
struct Piece {
  std::uint64_t bits;
  unsigned length;
};

Piece joinPieces(Piece low, Piece high) {
  return Piece{low.bits | high.bits << (low.length & 63u), low.length + high.length};
}

template <std::size_t Size>
Piece joinCodes(QuickTables quick, const std::uint8_t* in) {
  if constexpr (Size == 1) {
    return Piece{quick.code[*in], quick.length[*in]};
  } else {
    return joinPieces(joinCodes<Size / 2>(quick, in), joinCodes<Size / 2>(quick, in + Size / 2));
  }
}

// Codes the group of Size bytes at in when their codes fit GROUP_BITS
// together; false, and nothing coded, when they do not.
template <std::size_t Size>
bool addGroup(Accumulator* acc, QuickTables quick, const std::uint8_t* in) {
  const Piece group = joinCodes<Size>(quick, in);
  if (group.length > GROUP_BITS) return false;
  acc->add(group.bits, group.length);
  acc->flush();
  return true;
}

// Codes groups of Size bytes up to groupsEnd, or to the first group whose
// codes do not fit the accumulator together.  Returns where it stopped.
template <std::size_t Size>
const std::uint8_t* addGroups(Accumulator* accumulator, QuickTables quick, const std::uint8_t* in,
                                     const std::uint8_t* groupsEnd) {
  Accumulator acc = *accumulator;
  while (in != groupsEnd && addGroup<Size>(&acc, quick, in)) in += Size;
  *accumulator = acc;
  return in;
}

void addLongCode(Accumulator* acc, const FastCodeWord& code) {
  for (unsigned at = 0; at < code.length; at += LONG_PIECE_BITS) {
    const unsigned length = code.length - at < LONG_PIECE_BITS ? code.length - at : LONG_PIECE_BITS;
    const std::uint64_t piece = (code.bits[at / 64] >> (at % 64)) & ((std::uint64_t{1} << length) - 1);
    acc->add(piece, length);
    acc->flush();
  }
}

}  // namespace

FastEncodeResult fastEncode(const FastEncoder* encoder, FastBitWriter* writer, std::span<const std::uint8_t> text,
                            std::span<std::uint8_t> out) {
  const QuickTables quick{encoder->quickCode.data(), encoder->quickLength.data()};
  const std::uint8_t* in = text.data();
  const std::uint8_t* const end = in + text.size();
  const std::uint8_t* const outLimit = out.data() + (out.size() - FAST_ENCODE_MIN_ROOM);
  Accumulator acc{writer->pending, writer->count, out.data()};
  int missing = -1;

  while (in != end && acc.out <= outLimit) {
    // This many groups stay within the room that the limit keeps.
    const std::size_t groupsByRoom = static_cast<std::size_t>(outLimit - acc.out) / GROUP_OUTPUT_BYTES + 1;
    const std::size_t wideGroups = std::min(groupsByRoom, static_cast<std::size_t>(end - in) / WIDE_GROUP);
    const std::uint8_t* const wideEnd = in + WIDE_GROUP * wideGroups;
    in = addGroups<WIDE_GROUP>(&acc, quick, in, wideEnd);
    if (in == wideEnd && wideGroups > 0) continue;
    // Eight codes that do not fit say that codes are long here (random
    // bytes, binaries), so a run of narrow groups follows before eight are
    // tried again; room for one more group is left whenever the loop runs.
    const std::size_t narrowGroups =
        std::min({groupsByRoom, static_cast<std::size_t>(end - in) / NARROW_GROUP, NARROW_RUN});
    const std::uint8_t* const narrowStart = in;
    in = addGroups<NARROW_GROUP>(&acc, quick, in, in + NARROW_GROUP * narrowGroups);
    if (in != narrowStart) continue;

    // One byte on its own: a long code, a byte without a leaf, or the last bytes of the text.
    const FastCodeWord& code = encoder->codes[*in];
    if (code.length == 0) {
      missing = *in;
      break;
    }
    if (quick.length[*in] != FAST_QUICK_NONE) {
      acc.add(quick.code[*in], quick.length[*in]);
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

// Four sums side by side, so that the adds do not wait for one another.
std::uint64_t fastCodedBits(const FastEncoder* encoder, std::span<const std::uint8_t> text, bool* missing) {
  const std::uint16_t* length = encoder->length.data();
  const std::uint8_t* in = text.data();
  const std::uint8_t* const end = in + text.size();
  std::array<std::uint64_t, 4> sum{};
  std::array<std::uint16_t, 4> shortest{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (; end - in >= 4; in += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const std::uint16_t bits = length[in[lane]];
      sum[lane] += bits;
      shortest[lane] = std::min(shortest[lane], bits);
    }
  }
  for (; in != end; ++in) {
    sum[0] += length[*in];
    shortest[0] = std::min(shortest[0], length[*in]);
  }
  *missing = std::min({shortest[0], shortest[1], shortest[2], shortest[3]}) == 0;
  return sum[0] + sum[1] + sum[2] + sum[3];
}

std::size_t fastEncodeFinish(FastBitWriter* writer, std::uint8_t out[2]) {
  std::size_t written = 0;
  if (writer->count > 0) out[written++] = static_cast<std::uint8_t>(writer->pending);
  out[written++] = packedTrailer(writer->count);
  *writer = FastBitWriter{};
  return written;
}

}  // namespace huff
