// Context decoding (see contextdecode.h).
//
// A lane loads its stream from the next code on into the top of a 64-bit
// word, at least 57 bits: so a pass can make five look-ups of up to 11
// bits (four of 12), each index taken from bits that are the stream's own.  Every look-up stores the bytes of its entry
// whatever their count (two, or three for a model of one tree) and moves
// the output on by that count, so no branch depends on an entry.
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
#include <bit>
#include <cstring>

#include "context/kernelcpu.h"
#include "common/endian.h"

namespace huff {

namespace {

constexpr unsigned LENGTH_MASK = 63;
constexpr unsigned PASSES_PER_ROUND = 2;

// An entry is four bytes in memory, read as bytes whatever the host's
// order (contextdecode.h): the bytes it gives from byte 0 on, so that the
// entry itself is stored; in byte TAKEN_AT the bits it takes (bits 0..5,
// which is all a shift reads of it) and the bytes it gives (bits 6..7);
// in a model of linked trees, byte 3 names the next tree.
constexpr unsigned LINKED_TAKEN_AT = 2;
constexpr unsigned LINKED_NEXT_AT = 3;
constexpr unsigned LINKED_MOST = 2;
constexpr unsigned SINGLE_TAKEN_AT = 3;
constexpr unsigned SINGLE_MOST = 3;
constexpr unsigned COUNT_SHIFT = 6;

std::uint64_t loadBigEndian64(const std::uint8_t* at) { return __builtin_bswap64(loadLittleEndian<std::uint64_t>(at)); }

// An entry of the given bytes (count of them in bytes, first lowest).
std::uint32_t entryOf(bool single, unsigned taken, unsigned count, std::uint32_t bytes, unsigned nextTree) {
  std::array<std::uint8_t, 4> entry{static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8),
                                    static_cast<std::uint8_t>(bytes >> 16), 0};
  entry[single ? SINGLE_TAKEN_AT : LINKED_TAKEN_AT] = static_cast<std::uint8_t>(taken | count << COUNT_SHIFT);
  if (!single) entry[LINKED_NEXT_AT] = static_cast<std::uint8_t>(nextTree);
  std::uint32_t word;
  std::memcpy(&word, entry.data(), 4);
  return word;
}


// Where a lane stands between rounds.
struct Lane {
  std::uint64_t bit;  // of the next code, in the data
  std::uint8_t* to;
  std::uint32_t tree;  // the table offset of the tree in use
};

// The filling bits after the last stream, to the end of its byte, are 0.
bool filledWithZeros(const std::uint8_t* data, std::uint64_t endBit) {
  return endBit % 8 == 0 || (data[endBit / 8] & (0xFFu >> (endBit % 8))) == 0;
}

// The rounds of the fast loop: five look-ups a pass on every lane for
// tables of up to 11 bits, four for 12 (the table bits are the kernel's
// own constant, which keeps a register free).  A
// pass loads the stream from the lane's bit on, at least 57 bits of it
// from bit 63 down, and sets bit 0: the look-ups shift the bits they take
// out at the top and 0 bits in at the bottom, so at the end of the pass the
// lowest bit set, which the look-ups never reach, says how many bits they
// took, and no look-up counts them.
template <unsigned TableBits, bool Linked>
[[gnu::always_inline]] inline void roundsOf(const std::uint8_t* data, const std::uint32_t* table,
                                            std::array<Lane, CONTEXT_STREAMS>* lanes, std::size_t rounds) {
  constexpr unsigned S = CONTEXT_STREAMS;
  constexpr unsigned Lookups = TableBits <= 11 ? 5 : 4;
  constexpr unsigned indexShift = 64 - TableBits;
  static_assert(Lookups * TableBits <= 56 && (Lookups - 1) * TableBits <= 64 - 7 - TableBits,
                "a pass's look-ups take bits that a load gives");
  const auto* const entries = reinterpret_cast<const std::uint8_t*>(table);
  std::uint64_t bit[S];
  std::uint8_t* to[S];
  std::uint32_t tree[S];
  for (unsigned k = 0; k < S; ++k) {
    bit[k] = (*lanes)[k].bit;
    to[k] = (*lanes)[k].to;
    tree[k] = (*lanes)[k].tree;
  }
  for (std::size_t pass = 0; pass < rounds * PASSES_PER_ROUND; ++pass) {
    std::uint64_t bits[S];
    for (unsigned k = 0; k < S; ++k) bits[k] = loadBigEndian64(data + (bit[k] >> 3)) << (bit[k] & 7) | 1;
    for (unsigned lookup = 0; lookup < Lookups; ++lookup) {
      for (unsigned k = 0; k < S; ++k) {
        if constexpr (Linked) {
          const std::uint8_t* const entry = entries + 4 * (tree[k] + (bits[k] >> indexShift));
          std::memcpy(to[k], entry, 2);
          const unsigned taken = entry[LINKED_TAKEN_AT];
          to[k] += taken >> COUNT_SHIFT;
          bits[k] <<= taken & LENGTH_MASK;
          tree[k] = std::uint32_t{entry[LINKED_NEXT_AT]} << TableBits;
        } else {
          const std::uint8_t* const entry = entries + 4 * (bits[k] >> indexShift);
          std::memcpy(to[k], entry, 4);
          const unsigned taken = entry[SINGLE_TAKEN_AT];
          to[k] += taken >> COUNT_SHIFT;
          bits[k] <<= taken & LENGTH_MASK;
        }
      }
    }
    for (unsigned k = 0; k < S; ++k) bit[k] += static_cast<unsigned>(std::countr_zero(bits[k]));
  }
  for (unsigned k = 0; k < S; ++k) (*lanes)[k] = Lane{bit[k], to[k], tree[k]};
}

// The kernel in two builds (kernelcpu.h).
template <unsigned TableBits, bool Linked>
[[HUFF_CONTEXT_SCALAR]] void runRounds(const std::uint8_t* data, const std::uint32_t* table,
                                       std::array<Lane, CONTEXT_STREAMS>* lanes, std::size_t rounds) {
  roundsOf<TableBits, Linked>(data, table, lanes, rounds);
}
#if HUFF_CONTEXT_HAS_FAST_BUILD
template <unsigned TableBits, bool Linked>
[[HUFF_CONTEXT_FAST]] void runRoundsFast(const std::uint8_t* data, const std::uint32_t* table,
                                         std::array<Lane, CONTEXT_STREAMS>* lanes, std::size_t rounds) {
  roundsOf<TableBits, Linked>(data, table, lanes, rounds);
}
#endif

using RoundsKernel = void (*)(const std::uint8_t*, const std::uint32_t*, std::array<Lane, CONTEXT_STREAMS>*,
                              std::size_t);

// The kernel of a table width a decoder takes, 9 to 12 bits, and a kind of
// table, in one build.
template <bool Fast>
constexpr RoundsKernel pick(unsigned tableBits, bool linked) {
#if HUFF_CONTEXT_HAS_FAST_BUILD
  if constexpr (Fast) {
    switch (tableBits) {
      case 9: return linked ? runRoundsFast<9, true> : runRoundsFast<9, false>;
      case 10: return linked ? runRoundsFast<10, true> : runRoundsFast<10, false>;
      case 11: return linked ? runRoundsFast<11, true> : runRoundsFast<11, false>;
      default: return linked ? runRoundsFast<12, true> : runRoundsFast<12, false>;
    }
  }
#endif
  switch (tableBits) {
    case 9: return linked ? runRounds<9, true> : runRounds<9, false>;
    case 10: return linked ? runRounds<10, true> : runRounds<10, false>;
    case 11: return linked ? runRounds<11, true> : runRounds<11, false>;
    default: return linked ? runRounds<12, true> : runRounds<12, false>;
  }
}

// The kernel for the table and the processor.
RoundsKernel kernelFor(unsigned tableBits, bool linked) {
  if (contextFastBuild()) return pick<true>(tableBits, linked);
  return pick<false>(tableBits, linked);
}

}  // namespace

unsigned contextShortTableBits(std::size_t textBytes) {
  constexpr unsigned LEAST = 9;
  const auto byText = static_cast<unsigned>(std::bit_width(textBytes));
  return byText < LEAST + 3 ? LEAST : byText - 3;
}

unsigned contextTableBits(const ContextModel& model, std::size_t textBytes) {
  const std::size_t trees = model.trees.size();
  const unsigned preferred = trees <= 4 ? 11 : trees <= 16 ? 10 : 9;
  return std::max(contextLongestCode(model), std::min(preferred, contextShortTableBits(textBytes)));
}

// Fills the run of 2^rest entries from at: the entries that begin with
// the bytes given (count of them, taking taken bits), then, in the tree
// that the last of them chooses, each code that fits in rest bits, which
// adds its byte (up to most bytes), and the bytes given alone where none
// fits.  Canonical codes that fit come first, shortest first.
struct TableFill {
  const std::vector<ContextCanonical>* codes;
  const std::array<std::uint8_t, 256>* map;
  bool single;
  unsigned most;

  std::uint32_t* fill(std::uint32_t* at, unsigned rest, unsigned taken, unsigned count, std::uint32_t bytes,
                      unsigned last) const {
    const unsigned nextTree = (*map)[last];
    std::uint32_t* const end = at + (std::size_t{1} << rest);
    const ContextCanonical& after = (*codes)[single ? 0 : nextTree];
    // Runs too short for another code are filled at once.
    if (count < most && rest >= after.length[0]) {
      for (unsigned j = 0; j < after.count && after.length[j] <= rest; ++j) {
        const unsigned length = after.length[j];
        at = fill(at, rest - length, taken + length, count + 1, bytes | std::uint32_t{after.byte[j]} << (8 * count),
                  after.byte[j]);
      }
    }
    return std::fill(at, end, entryOf(single, taken, count, bytes, nextTree)), end;
  }
};

void contextDecoderInit(ContextDecoder* decoder, const ContextModel& model, std::size_t textBytes) {
  const unsigned bits = contextTableBits(model, textBytes);
  const std::size_t trees = model.trees.size();
  const std::size_t size = std::size_t{1} << bits;
  decoder->tableBits = bits;
  decoder->trees = static_cast<unsigned>(trees);
  decoder->table.resize(trees * size);
  decoder->lengths = model.trees;
  decoder->map = model.map;
  std::vector<ContextCanonical> codes(trees);
  for (std::size_t tree = 0; tree < trees; ++tree) codes[tree] = contextCanonical(model.trees[tree]);
  const bool single = trees == 1;
  const TableFill filler{&codes, &model.map, single, single ? SINGLE_MOST : LINKED_MOST};
  for (std::size_t tree = 0; tree < trees; ++tree) {
    std::uint32_t* at = decoder->table.data() + tree * size;
    const ContextCanonical& first = codes[tree];
    for (unsigned k = 0; k < first.count; ++k) {
      at = filler.fill(at, bits - first.length[k], first.length[k], 1, first.byte[k], first.byte[k]);
    }
  }
}

bool contextDecode(const ContextDecoder* decoder, std::span<const std::uint8_t> data, const ContextBits& bits,
                   std::span<std::uint8_t> text) {
  constexpr unsigned S = CONTEXT_STREAMS;
  // Each stream begins where the one before ends.
  ContextBits startBit{};
  std::uint64_t sum = 0;
  for (unsigned k = 0; k < S; ++k) {
    if (bits[k] > 8 * std::uint64_t{data.size()}) return false;
    startBit[k] = sum;
    sum += bits[k];
  }
  const std::uint64_t total = contextStreamBytes(bits);
  if (total > data.size() || data.size() - total < CONTEXT_DECODE_PAD) return false;

  const std::uint8_t* const bytes = data.data();
  const unsigned tableBits = decoder->tableBits;
  const std::uint32_t firstTree = std::uint32_t{decoder->map[CONTEXT_FIRST]} << tableBits;
  std::array<Lane, S> lanes;
  std::array<std::uint64_t, S> endBit;
  std::array<std::uint8_t*, S> partEnd;
  for (unsigned k = 0; k < S; ++k) {
    lanes[k] = Lane{startBit[k], text.data() + contextPartStart(text.size(), k), firstTree};
    partEnd[k] = text.data() + contextPartStart(text.size(), k + 1);
    endBit[k] = startBit[k] + bits[k];
  }

  // A pass takes at most Lookups * tableBits <= 56 bits; a lane that
  // begins a round at or before the end of the streams reads at most
  // PASSES_PER_ROUND * 7 + 8 bytes past it, within the pad.
  const unsigned lookups = tableBits <= 11 ? 5 : 4;
  const bool linked = decoder->trees > 1;
  // What a round writes, and the bytes its last store goes past them.
  const std::size_t roundBytes = std::size_t{PASSES_PER_ROUND} * lookups * (linked ? LINKED_MOST : SINGLE_MOST) + 3;
  constexpr std::size_t ROUND_ADVANCE = PASSES_PER_ROUND * 7;
  static_assert(CONTEXT_DECODE_PAD >= ROUND_ADVANCE + 8 + 8, "the pad covers a round's reads and a last code's");
  const RoundsKernel kernel = kernelFor(tableBits, linked);
  const std::uint8_t* const nextLimit = bytes + total;
  for (;;) {
    std::size_t rounds = SIZE_MAX;
    for (unsigned k = 0; k < S; ++k) {
      const std::ptrdiff_t room = partEnd[k] - lanes[k].to;
      const std::uint8_t* const next = bytes + lanes[k].bit / 8;
      if (next > nextLimit || room < static_cast<std::ptrdiff_t>(roundBytes)) {
        rounds = 0;
        break;
      }
      rounds = std::min(rounds, static_cast<std::size_t>(room) / roundBytes);
      rounds = std::min(rounds, static_cast<std::size_t>(nextLimit - next) / ROUND_ADVANCE + 1);
    }
    if (rounds == 0) break;
    kernel(bytes, decoder->table.data(), &lanes, rounds);
  }

  // The last bytes of each part, one code at a time.
  const unsigned indexShift = 64 - tableBits;
  for (unsigned k = 0; k < S; ++k) {
    std::uint64_t bit = lanes[k].bit;
    std::uint32_t tree = lanes[k].tree >> tableBits;
    for (std::uint8_t* to = lanes[k].to; to != partEnd[k]; ++to) {
      if (bit >= endBit[k]) return false;
      const std::uint64_t ahead = loadBigEndian64(bytes + bit / 8) << (bit % 8);
      const std::uint32_t entry = decoder->table[(tree << tableBits) + (ahead >> indexShift)];
      const std::uint8_t byte = reinterpret_cast<const std::uint8_t*>(&entry)[0];
      *to = byte;
      bit += decoder->lengths[tree][byte];
      tree = decoder->map[byte];
    }
    if (bit != endBit[k]) return false;
  }
  return filledWithZeros(bytes, endBit[S - 1]);
}

namespace {

// The entries of one stream from *bit on, while a whole entry fits in out
// from *done; where the stream's end is reached, *bit stands past it.
template <bool Linked>
void partEntries(const ContextDecoder* decoder, const std::uint8_t* bytes, std::uint64_t endBit,
                 std::span<std::uint8_t> out, std::uint64_t* bitAt, std::uint32_t* treeAt, std::size_t* doneAt) {
  constexpr unsigned most = Linked ? LINKED_MOST : SINGLE_MOST;
  constexpr unsigned takenAt = Linked ? LINKED_TAKEN_AT : SINGLE_TAKEN_AT;
  const unsigned tableBits = decoder->tableBits;
  const unsigned indexShift = 64 - tableBits;
  const auto* const entries = reinterpret_cast<const std::uint8_t*>(decoder->table.data());
  std::uint64_t bit = *bitAt;
  std::uint32_t tree = *treeAt;
  std::size_t done = *doneAt;
  std::uint8_t* const to = out.data();
  // A load gives at least 57 bits, which hold a few look-ups' (as the lanes'
  // passes take them), so the look-ups wait on one another's entries alone.
  const unsigned lookups = tableBits <= 11 ? 5 : 4;
  while (done + lookups * most <= out.size() && bit < endBit) {
    std::uint64_t ahead = loadBigEndian64(bytes + (bit >> 3)) << (bit & 7);
    for (unsigned lookup = 0; lookup < lookups; ++lookup) {
      const std::uint8_t* const entry = entries + 4 * ((std::size_t{tree} << tableBits) + (ahead >> indexShift));
      std::memcpy(to + done, entry, most);
      const unsigned meta = entry[takenAt];
      done += meta >> COUNT_SHIFT;
      bit += meta & LENGTH_MASK;
      ahead <<= meta & LENGTH_MASK;
      if constexpr (Linked) tree = entry[LINKED_NEXT_AT];
    }
  }
  while (done + most <= out.size() && bit < endBit) {
    const std::uint64_t ahead = loadBigEndian64(bytes + (bit >> 3)) << (bit & 7);
    const std::uint8_t* const entry = entries + 4 * ((std::size_t{tree} << tableBits) + (ahead >> indexShift));
    std::memcpy(to + done, entry, most);
    const unsigned meta = entry[takenAt];
    done += meta >> COUNT_SHIFT;
    bit += meta & LENGTH_MASK;
    if constexpr (Linked) tree = entry[LINKED_NEXT_AT];
  }
  *bitAt = bit;
  *treeAt = tree;
  *doneAt = done;
}

}  // namespace

bool contextDecodePart(const ContextDecoder* decoder, std::span<const std::uint8_t> data, const ContextBits& bits,
                       std::size_t textBytes, unsigned part, std::span<std::uint8_t> out) {
  if (part >= CONTEXT_STREAMS) return false;
  if (out.size() > contextPartStart(textBytes, part + 1) - contextPartStart(textBytes, part)) return false;
  const std::uint64_t total = contextStreamBytes(bits);
  if (total > data.size() || data.size() - total < CONTEXT_DECODE_PAD) return false;
  std::uint64_t bit = 0;
  for (unsigned k = 0; k < part; ++k) bit += bits[k];
  const std::uint64_t endBit = bit + bits[part];
  const std::uint8_t* const bytes = data.data();
  const unsigned tableBits = decoder->tableBits;
  const unsigned indexShift = 64 - tableBits;
  const bool linked = decoder->trees > 1;
  std::uint32_t tree = decoder->map[CONTEXT_FIRST];
  std::size_t done = 0;
  // Whole entries while they fit, each one or more codes; then one code at a time.
  if (linked) {
    partEntries<true>(decoder, bytes, endBit, out, &bit, &tree, &done);
  } else {
    partEntries<false>(decoder, bytes, endBit, out, &bit, &tree, &done);
  }
  for (; done < out.size(); ++done) {
    if (bit >= endBit) return false;
    const std::uint64_t ahead = loadBigEndian64(bytes + bit / 8) << (bit % 8);
    const std::uint32_t entry = decoder->table[(std::size_t{tree} << tableBits) + (ahead >> indexShift)];
    const std::uint8_t byte = reinterpret_cast<const std::uint8_t*>(&entry)[0];
    out[done] = byte;
    bit += decoder->lengths[tree][byte];
    tree = decoder->map[byte];
  }
  return bit <= endBit;
}

}  // namespace huff
