// Context decoding (see contextdecode.h).
//
// A lane holds its stream from the next code on at the top of a 64-bit
// word.  A refill ORs in one unaligned 8-byte load below the bits held and
// counts only the whole bytes that fit, which leaves 56 to 63 bits, and
// real stream bits below them down to bit 0: so a pass can make five
// look-ups of up to 11 bits (four of 12), each index taken from bits that
// are the stream's own.  Every look-up stores two bytes whatever its count
// and moves the output on by that count, so no branch depends on an entry.
//
// Rounds run while every lane has room for a round's output in its own
// part and its next byte has not passed the end of the last stream: a lane
// reads on into the streams after its own, which changes nothing for sound
// streams and only decodes nonsense for others, which the end check then
// refuses.  The last bytes of each part are decoded one code at a time
// from the bit where the lane stands.
#include "context/contextdecode.h"

#include <algorithm>
#include <array>

#include "files/endian.h"

namespace huff {

namespace {

constexpr unsigned LENGTH_MASK = 63;
constexpr unsigned COUNT_SHIFT = 6;
constexpr unsigned BYTES_SHIFT = 8;
constexpr unsigned NEXT_SHIFT = 24;
constexpr unsigned PASSES_PER_ROUND = 2;

std::uint64_t loadBigEndian64(const std::uint8_t* at) { return __builtin_bswap64(loadLittleEndian<std::uint64_t>(at)); }

std::uint32_t entryOf(unsigned taken, unsigned first, unsigned nextTree) {
  return taken | 1u << COUNT_SHIFT | first << BYTES_SHIFT | nextTree << NEXT_SHIFT;
}
std::uint32_t pairOf(unsigned taken, unsigned first, unsigned second, unsigned nextTree) {
  return taken | 2u << COUNT_SHIFT | first << BYTES_SHIFT | second << (BYTES_SHIFT + 8) | nextTree << NEXT_SHIFT;
}

// A tree's codes in canonical order.
struct CanonicalCodes {
  std::array<std::uint8_t, 256> byte;
  std::array<std::uint8_t, 256> length;
  unsigned count = 0;
};

CanonicalCodes canonicalOf(const ContextLengths& lengths) {
  CanonicalCodes codes;
  for (unsigned length = 1; length <= CONTEXT_CODE_BITS_MAX; ++length) {
    for (int byte = 0; byte < 256; ++byte) {
      if (lengths[byte] != length) continue;
      codes.byte[codes.count] = static_cast<std::uint8_t>(byte);
      codes.length[codes.count++] = static_cast<std::uint8_t>(length);
    }
  }
  return codes;
}

// Where a lane stands between batches of rounds.
struct Lane {
  std::uint64_t bits;        // the stream from the next code on, from bit 63 down
  unsigned avail;            // bits of it counted, 0 to 63
  const std::uint8_t* next;  // the first byte none of whose bits is counted
  std::uint8_t* to;
  std::uint32_t tree;  // the table offset of the tree in use

  std::uint64_t position(const std::uint8_t* data) const {
    return 8 * static_cast<std::uint64_t>(next - data) - avail;
  }
};

bool endsSoundly(const std::uint8_t* data, std::uint64_t bit, std::uint64_t endBit) {
  return bit == endBit && (endBit % 8 == 0 || (data[endBit / 8] & (0xFFu >> (endBit % 8))) == 0);
}

// The rounds of the fast loop: Lookups look-ups a pass, on every lane.
template <unsigned Lookups, bool Contexts>
void runRounds(const std::uint32_t* table, unsigned tableBits, std::array<Lane, CONTEXT_STREAMS>* lanes,
               std::size_t rounds) {
  constexpr unsigned S = CONTEXT_STREAMS;
  const unsigned indexShift = 64 - tableBits;
  std::uint64_t bits[S];
  unsigned avail[S];
  const std::uint8_t* next[S];
  std::uint8_t* to[S];
  std::uint32_t tree[S];
  for (unsigned k = 0; k < S; ++k) {
    bits[k] = (*lanes)[k].bits;
    avail[k] = (*lanes)[k].avail;
    next[k] = (*lanes)[k].next;
    to[k] = (*lanes)[k].to;
    tree[k] = (*lanes)[k].tree;
  }
  for (; rounds > 0; --rounds) {
    for (unsigned pass = 0; pass < PASSES_PER_ROUND; ++pass) {
      for (unsigned k = 0; k < S; ++k) {
        const unsigned held = avail[k] & LENGTH_MASK;
        bits[k] |= loadBigEndian64(next[k]) >> held;
        next[k] += (63 - held) >> 3;
        avail[k] = held | 56;
      }
      for (unsigned lookup = 0; lookup < Lookups; ++lookup) {
        for (unsigned k = 0; k < S; ++k) {
          const std::uint32_t entry = table[tree[k] + (bits[k] >> indexShift)];
          storeLittleEndian<std::uint16_t>(to[k], static_cast<std::uint16_t>(entry >> BYTES_SHIFT));
          to[k] += (entry >> COUNT_SHIFT) & 3;
          bits[k] <<= entry & LENGTH_MASK;
          avail[k] -= entry;  // the bits above the length go past LENGTH_MASK, which is all that is read
          if constexpr (Contexts) tree[k] = (entry >> NEXT_SHIFT) << tableBits;
        }
      }
    }
  }
  for (unsigned k = 0; k < S; ++k) (*lanes)[k] = Lane{bits[k], avail[k] & LENGTH_MASK, next[k], to[k], tree[k]};
}

using RoundsKernel = void (*)(const std::uint32_t*, unsigned, std::array<Lane, CONTEXT_STREAMS>*, std::size_t);

}  // namespace

unsigned contextTableBits(const ContextModel& model) {
  const std::size_t trees = model.trees.size();
  const unsigned preferred = trees <= 4 ? 11 : trees <= 16 ? 10 : 9;
  return std::max(contextLongestCode(model), preferred);
}

void contextDecoderInit(ContextDecoder* decoder, const ContextModel& model) {
  const unsigned bits = contextTableBits(model);
  const std::size_t trees = model.trees.size();
  const std::size_t size = std::size_t{1} << bits;
  decoder->tableBits = bits;
  decoder->trees = static_cast<unsigned>(trees);
  decoder->table.resize(trees * size);
  decoder->lengths = model.trees;
  decoder->map = model.map;
  std::vector<CanonicalCodes> codes(trees);
  for (std::size_t tree = 0; tree < trees; ++tree) codes[tree] = canonicalOf(model.trees[tree]);
  for (std::size_t tree = 0; tree < trees; ++tree) {
    std::uint32_t* at = decoder->table.data() + tree * size;
    const CanonicalCodes& first = codes[tree];
    for (unsigned k = 0; k < first.count; ++k) {
      const unsigned byte = first.byte[k];
      const unsigned length = first.length[k];
      const unsigned rest = bits - length;
      const unsigned nextTree = model.map[byte];
      const CanonicalCodes& second = codes[nextTree];
      std::uint32_t* const runEnd = at + (std::size_t{1} << rest);
      // The second codes that fit in rest bits, shortest first, then the
      // first byte alone.
      for (unsigned j = 0; j < second.count && second.length[j] <= rest; ++j) {
        const unsigned after = second.byte[j];
        const std::uint32_t entry = pairOf(length + second.length[j], byte, after, model.map[after]);
        at = std::fill_n(at, std::size_t{1} << (rest - second.length[j]), entry);
      }
      std::fill(at, runEnd, entryOf(length, byte, nextTree));
      at = runEnd;
    }
  }
}

bool contextDecode(const ContextDecoder* decoder, std::span<const std::uint8_t> data, const ContextBits& bits,
                   std::span<std::uint8_t> text) {
  constexpr unsigned S = CONTEXT_STREAMS;
  std::array<std::uint64_t, S> startBit;
  std::size_t total = 0;
  for (unsigned k = 0; k < S; ++k) {
    startBit[k] = 8 * static_cast<std::uint64_t>(total);
    const std::uint64_t bytes = bits[k] / 8 + (bits[k] % 8 != 0);
    if (bytes > data.size() - total) return false;
    total += static_cast<std::size_t>(bytes);
  }
  if (data.size() - total < CONTEXT_DECODE_PAD) return false;

  const std::uint8_t* const bytes = data.data();
  const unsigned tableBits = decoder->tableBits;
  const std::uint32_t firstTree = std::uint32_t{decoder->map[CONTEXT_FIRST]} << tableBits;
  std::array<Lane, S> lanes;
  std::array<std::uint64_t, S> endBit;
  std::array<std::uint8_t*, S> partEnd;
  for (unsigned k = 0; k < S; ++k) {
    lanes[k] = Lane{0, 0, bytes + startBit[k] / 8, text.data() + contextPartStart(text.size(), k), firstTree};
    partEnd[k] = text.data() + contextPartStart(text.size(), k + 1);
    endBit[k] = startBit[k] + bits[k];
  }

  // A pass takes at most Lookups * tableBits <= 56 bits; a lane that
  // begins a round at or before the end of the streams reads at most
  // PASSES_PER_ROUND * 7 + 8 bytes past it, within the pad.
  const bool five = tableBits <= 11;
  const unsigned lookups = five ? 5 : 4;
  const std::size_t roundBytes = std::size_t{PASSES_PER_ROUND} * lookups * 2 + 1;
  constexpr std::size_t ROUND_ADVANCE = PASSES_PER_ROUND * 7;
  static_assert(CONTEXT_DECODE_PAD >= ROUND_ADVANCE + 8 + 8, "the pad covers a round's reads and a last code's");
  const bool contexts = decoder->trees > 1;
  const RoundsKernel kernel = five ? (contexts ? runRounds<5, true> : runRounds<5, false>)
                                   : (contexts ? runRounds<4, true> : runRounds<4, false>);
  const std::uint8_t* const nextLimit = bytes + total;
  for (;;) {
    std::size_t rounds = SIZE_MAX;
    for (unsigned k = 0; k < S; ++k) {
      const std::ptrdiff_t room = partEnd[k] - lanes[k].to;
      if (lanes[k].next > nextLimit || room < static_cast<std::ptrdiff_t>(roundBytes)) {
        rounds = 0;
        break;
      }
      rounds = std::min(rounds, static_cast<std::size_t>(room) / roundBytes);
      rounds = std::min(rounds, static_cast<std::size_t>(nextLimit - lanes[k].next) / ROUND_ADVANCE + 1);
    }
    if (rounds == 0) break;
    kernel(decoder->table.data(), tableBits, &lanes, rounds);
  }

  // The last bytes of each part, one code at a time.
  const unsigned indexShift = 64 - tableBits;
  for (unsigned k = 0; k < S; ++k) {
    std::uint64_t bit = lanes[k].position(bytes);
    std::uint32_t tree = lanes[k].tree >> tableBits;
    for (std::uint8_t* to = lanes[k].to; to != partEnd[k]; ++to) {
      if (bit >= endBit[k]) return false;
      const std::uint64_t ahead = loadBigEndian64(bytes + bit / 8) << (bit % 8);
      const std::uint32_t entry = decoder->table[(tree << tableBits) + (ahead >> indexShift)];
      const std::uint8_t byte = static_cast<std::uint8_t>(entry >> BYTES_SHIFT);
      *to = byte;
      bit += decoder->lengths[tree][byte];
      tree = decoder->map[byte];
    }
    if (!endsSoundly(bytes, bit, endBit[k])) return false;
  }
  return true;
}

}  // namespace huff
