// Table-driven expansion (see fastcode.h).
//
// The bit buffer is a 64-bit word holding the stream from the next code on.  A
// refill ORs in one unaligned 8-byte load above the bits already held and
// counts only the whole bytes that fit, which leaves 56 to 63 bits: enough for
// four look-ups of 12 bits.  The loop is built around the chain that limits
// it, table load -> shift -> mask -> next table load: an entry keeps its length
// in its low 6 bits, so the shift takes the entry as it is (the machine shift
// uses only those bits), and every look-up stores four bytes whatever its count
// and moves the output on by that count, so no branch depends on an entry.
//
// A code longer than the index has an entry that consumes nothing, so the
// look-ups after it in the same load repeat it; the last look-up of the load
// then shows it, and the rest of that code is looked up in the tables of the
// nodes below, an index of bits at a time.  The loop runs only while every code it
// may start begins before stopBit; the last codes before stopBit are decoded
// one at a time, which is exact at the end of the data.
#include <bit>
#include <memory>
#include <cstring>

#include "codec/fastcode.h"
#include "files/endian.h"

namespace huff {

constexpr unsigned INDEX_MASK = (1u << FAST_DECODE_TABLE_BITS) - 1;
// A refill leaves 56 bits or more, and a pass must leave an index of bits for
// the first look-up of the next one.
constexpr unsigned LOOKUPS_PER_PASS = 56 / FAST_DECODE_TABLE_BITS - 1;
constexpr unsigned MAX_BYTES_PER_ENTRY = 3;
constexpr unsigned LENGTH_MASK = 63;
constexpr unsigned BYTES_SHIFT = 6;
constexpr unsigned COUNT_SHIFT = 30;
// The bits that one pass's look-ups may cover.
constexpr unsigned PASS_SPAN_BITS = LOOKUPS_PER_PASS * FAST_DECODE_TABLE_BITS;
constexpr unsigned PASSES_PER_ROUND = 2;
constexpr unsigned ROUND_SPAN_BITS = PASSES_PER_ROUND * PASS_SPAN_BITS;
static_assert(LOOKUPS_PER_PASS >= 3, "a pass makes three look-ups or more");
static_assert(PASS_SPAN_BITS + FAST_DECODE_TABLE_BITS <= 56, "a refill feeds a pass and the next look-up");
static_assert((PASSES_PER_ROUND * LOOKUPS_PER_PASS - 1) * MAX_BYTES_PER_ENTRY + 4 <= FAST_DECODE_MIN_ROOM,
              "a pass's stores and the byte of a long code fit the room");

static std::uint32_t entryCount(std::uint32_t entry) { return entry >> COUNT_SHIFT; }
static std::uint32_t entryBytes(std::uint32_t entry) { return entry >> BYTES_SHIFT; }

static bool isLeaf(const FastDecoder* decoder, int node) { return decoder->child[node][0] < 0; }

// The rest of a code from node on, one table of the next index bits at a time.
static std::uint8_t walkFrom(const FastDecoder* decoder, int node, const std::uint8_t* data, std::uint64_t* bit) {
  std::uint64_t at = *bit;
  for (;;) {
    const unsigned index = static_cast<unsigned>(loadLittleEndian<std::uint64_t>(data + (at >> 3)) >> (at & 7)) & INDEX_MASK;
    const std::uint16_t entry = decoder->longEntries[static_cast<std::size_t>(decoder->longTable[node]) + index];
    if ((entry & FAST_LONG_LEAF) != 0) {
      *bit = at + ((entry >> 8) & 15u);
      return static_cast<std::uint8_t>(entry);
    }
    at += FAST_DECODE_TABLE_BITS;
    node = entry;
  }
}

// Fills the entries of a long table below node, reached after depth bits
// that spell prefix; nodes still unfinished after a whole index are queued
// for tables of their own.
static void fillLongEntries(const FastDecoder* decoder, std::uint16_t* entries, int node, unsigned depth,
                            unsigned prefix, std::vector<int>* unfinished) {
  if (isLeaf(decoder, node) || depth == FAST_DECODE_TABLE_BITS) {
    const std::uint16_t entry =
        isLeaf(decoder, node) ? static_cast<std::uint16_t>(FAST_LONG_LEAF | depth << 8 | decoder->symbol[node])
                              : static_cast<std::uint16_t>(node);
    if (!isLeaf(decoder, node)) unfinished->push_back(node);
    for (unsigned high = 0; high < (1u << (FAST_DECODE_TABLE_BITS - depth)); ++high) {
      entries[prefix | high << depth] = entry;
    }
    return;
  }
  fillLongEntries(decoder, entries, decoder->child[node][0], depth + 1, prefix, unfinished);
  fillLongEntries(decoder, entries, decoder->child[node][1], depth + 1, prefix | 1u << depth, unfinished);
}

static void makeLongTables(FastDecoder* decoder) {
  decoder->longTable.fill(-1);
  decoder->longEntries.clear();
  std::vector<int> unfinished;
  for (const std::uint32_t entry : decoder->table) {
    if (entryCount(entry) == 0) unfinished.push_back(static_cast<int>(entryBytes(entry)));
  }
  while (!unfinished.empty()) {
    const int node = unfinished.back();
    unfinished.pop_back();
    if (decoder->longTable[node] >= 0) continue;
    const std::size_t at = decoder->longEntries.size();
    decoder->longTable[node] = static_cast<std::int32_t>(at);
    decoder->longEntries.resize(at + (1u << FAST_DECODE_TABLE_BITS));
    fillLongEntries(decoder, decoder->longEntries.data() + at, node, 0, 0, &unfinished);
  }
}

// The first code of every index alone, for the decoders that go one code at a
// time and for the entries below: filled from the tree, every leaf above the
// index's depth over all the indices that begin with its code.  Indices whose
// first code is longer keep 0, and the node they reach goes to reached.
static void fillSingles(FastDecoder* decoder, int node, unsigned depth, unsigned prefix,
                        std::array<std::int16_t, 1u << FAST_DECODE_TABLE_BITS>* reached) {
  if (isLeaf(decoder, node) || depth == FAST_DECODE_TABLE_BITS) {
    const std::uint16_t single =
        isLeaf(decoder, node) ? static_cast<std::uint16_t>(decoder->symbol[node] | depth << 8) : 0;
    for (unsigned high = 0; high < (1u << (FAST_DECODE_TABLE_BITS - depth)); ++high) {
      decoder->single[prefix | high << depth] = single;
      (*reached)[prefix | high << depth] = static_cast<std::int16_t>(node);
    }
    return;
  }
  fillSingles(decoder, decoder->child[node][0], depth + 1, prefix, reached);
  fillSingles(decoder, decoder->child[node][1], depth + 1, prefix | 1u << depth, reached);
}

// The entry of one index: the bytes whose codes lie wholly inside its bits, or
// the node reached when not even the first code ends inside them.  A code
// that begins at bit used of the index is the first code of the index shifted
// down by used, whose top bits are then 0; it lies inside the index when its
// length leaves those bits alone.
static std::uint32_t makeEntry(const FastDecoder* decoder, unsigned index, int reached) {
  std::uint32_t bytes = 0;
  unsigned count = 0;
  unsigned used = 0;
  while (count < MAX_BYTES_PER_ENTRY && used < FAST_DECODE_TABLE_BITS) {
    const std::uint16_t single = decoder->single[index >> used];
    const unsigned length = single >> 8;
    if (length == 0 || used + length > FAST_DECODE_TABLE_BITS) {
      if (count == 0) return static_cast<std::uint32_t>(reached) << BYTES_SHIFT;
      break;
    }
    bytes |= std::uint32_t{static_cast<std::uint8_t>(single)} << (8 * count);
    ++count;
    used += length;
  }
  return used | bytes << BYTES_SHIFT | count << COUNT_SHIFT;
}

void fastDecoderInit(FastDecoder* decoder, const arrayTree* tree) {
  for (int node = 0; node < TREE_NODES; ++node) {
    const arrayTreeNode& at = tree->arrayTree[node];
    const bool internal = at.Left >= 0 && at.Left < TREE_NODES && at.Right >= 0 && at.Right < TREE_NODES;
    decoder->child[node] = internal ? std::array<std::int16_t, 2>{at.Left, at.Right}
                                    : std::array<std::int16_t, 2>{-1, -1};
    decoder->symbol[node] = static_cast<std::uint8_t>(at.Node);
  }
  decoder->root = arrayTreeTop(tree);
  // On the heap: 8 KiB is a third of the smallest stack the program must run on.
  const auto reached = std::make_unique<std::array<std::int16_t, 1u << FAST_DECODE_TABLE_BITS>>();
  fillSingles(decoder, decoder->root, 0, 0, reached.get());
  for (unsigned index = 0; index <= INDEX_MASK; ++index) {
    decoder->table[index] = makeEntry(decoder, index, (*reached)[index]);
  }
  makeLongTables(decoder);
}

namespace {
// bits holds the stream from the next code on: its low avail bits for sure,
// and above them either the stream's own bits or zeros; next is the first byte
// of which no bit is counted in avail.
struct BitBuffer {
  std::uint64_t bits;
  unsigned avail;  // 0 to 63
  const std::uint8_t* next;

  // Full from the start: 49 to 56 bits.
  static BitBuffer at(const std::uint8_t* data, std::uint64_t bit) {
    const std::uint8_t* byte = data + (bit >> 3);
    const unsigned skipped = static_cast<unsigned>(bit & 7);
    return BitBuffer{loadLittleEndian<std::uint64_t>(byte) >> skipped, 56 - skipped, byte + 7};
  }
  std::uint64_t position(const std::uint8_t* data) const {
    return 8 * static_cast<std::uint64_t>(next - data) - avail;
  }
};
}  // namespace

FastDecodeResult fastDecode(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t startBit,
                            std::uint64_t stopBit, std::span<std::uint8_t> out) {
  const std::uint32_t* table = decoder->table.data();
  std::uint8_t* to = out.data();
  std::uint8_t* const toLimit = out.data() + (out.size() - FAST_DECODE_MIN_ROOM);

  // At the top of the loop the buffer holds at least one index of bits, so it
  // starts that far before next, and the codes of one pass all begin within
  // PASS_SPAN_BITS of that start; so while next stays at or below this byte,
  // every code the loop decodes begins before stopBit.
  constexpr unsigned behindNext = ROUND_SPAN_BITS - FAST_DECODE_TABLE_BITS;
  const std::size_t nextLimit = static_cast<std::size_t>(stopBit > behindNext ? (stopBit - behindNext) / 8 : 0);
  BitBuffer in = BitBuffer::at(data, startBit);
  std::uint64_t bits = in.bits;
  unsigned avail = in.avail;
  const std::uint8_t* next = in.next;
  while (static_cast<std::size_t>(next - data) <= nextLimit && to <= toLimit) {
    std::uint32_t entry = 0;
    for (unsigned pass = 0; pass < PASSES_PER_ROUND; ++pass) {
      // The first look-up needs only the bits already held, so the refill
      // proceeds beside it instead of ahead of it.
      entry = table[bits & INDEX_MASK];
      bits |= loadLittleEndian<std::uint64_t>(next) << avail;
      next += (63 - avail) >> 3;
      avail |= 56;
      for (unsigned lookup = 0;; ++lookup) {
        storeLittleEndian<std::uint32_t>(to, entryBytes(entry));
        to += entryCount(entry);
        bits >>= entry & LENGTH_MASK;
        avail -= entry & LENGTH_MASK;
        if (lookup + 1 == LOOKUPS_PER_PASS) break;
        entry = table[bits & INDEX_MASK];
      }
    }
    if (entryCount(entry) != 0) continue;
    // A code longer than the index: on from the node that the index reached.
    std::uint64_t bit = BitBuffer{bits, avail, next}.position(data) + FAST_DECODE_TABLE_BITS;
    *to++ = walkFrom(decoder, static_cast<int>(entryBytes(entry)), data, &bit);
    in = BitBuffer::at(data, bit);
    bits = in.bits;
    avail = in.avail;
    next = in.next;
  }
  std::uint64_t bit = BitBuffer{bits, avail, next}.position(data);
  while (bit < stopBit && to <= toLimit) *to++ = fastDecodeOne(decoder, data, &bit);
  return FastDecodeResult{bit, static_cast<std::size_t>(to - out.data())};
}

std::uint8_t fastDecodeOne(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t* bit) {
  const unsigned index = static_cast<unsigned>(loadLittleEndian<std::uint64_t>(data + (*bit >> 3)) >> (*bit & 7)) & INDEX_MASK;
  const std::uint16_t single = decoder->single[index];
  if (single != 0) {
    *bit += single >> 8;
    return static_cast<std::uint8_t>(single);
  }
  std::uint64_t at = *bit + FAST_DECODE_TABLE_BITS;
  const std::uint8_t byte = walkFrom(decoder, static_cast<int>(entryBytes(decoder->table[index])), data, &at);
  *bit = at;
  return byte;
}

FastDecodeResult fastDecodeMarking(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t startBit,
                                   std::uint64_t stopBit, std::span<std::uint8_t> out, std::uint32_t* starts) {
  std::uint64_t bit = startBit;
  std::size_t produced = 0;
  while (bit < stopBit) {
    starts[produced] = static_cast<std::uint32_t>(bit - startBit);
    out[produced++] = fastDecodeOne(decoder, data, &bit);
  }
  return FastDecodeResult{bit, produced};
}

}  // namespace huff
