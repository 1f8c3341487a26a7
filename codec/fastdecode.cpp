// Table-driven expansion (see fastdecode.h).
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
// then shows it, and the rest of that code is looked up in the long tables,
// a table's bits at a time.  The loop runs only while every code it may start
// begins before stopBit; the last codes before stopBit are decoded
// one at a time, which is exact at the end of the data.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "arraytree/treewalk.h"
#include "codec/fastdecode.h"
#include "codec/mytree.h"
#include "common/endian.h"

namespace huff {

constexpr unsigned INDEX_MASK = (1u << FAST_DECODE_TABLE_BITS) - 1;
// A refill leaves 56 bits or more, and a pass must leave an index of bits for
// the first look-up of the next one.
constexpr unsigned LOOKUPS_PER_PASS = 56 / FAST_DECODE_TABLE_BITS - 1;
constexpr unsigned MAX_BYTES_PER_ENTRY = FAST_ENTRY_MAX_BYTES;
constexpr unsigned LENGTH_MASK = FAST_ENTRY_LENGTH_MASK;
constexpr unsigned BYTES_SHIFT = FAST_ENTRY_BYTES_SHIFT;
constexpr unsigned COUNT_SHIFT = FAST_ENTRY_COUNT_SHIFT;
// The bits that one pass's look-ups may cover.
constexpr unsigned PASS_SPAN_BITS = LOOKUPS_PER_PASS * FAST_DECODE_TABLE_BITS;
constexpr unsigned PASSES_PER_ROUND = 2;
constexpr unsigned ROUND_SPAN_BITS = PASSES_PER_ROUND * PASS_SPAN_BITS;
static_assert(LOOKUPS_PER_PASS >= 3, "a pass makes three look-ups or more");
static_assert(PASS_SPAN_BITS + FAST_DECODE_TABLE_BITS <= 56, "a refill feeds a pass and the next look-up");
static_assert((PASSES_PER_ROUND * LOOKUPS_PER_PASS - 1) * MAX_BYTES_PER_ENTRY + 4 <= FAST_DECODE_MIN_ROOM,
              "a pass's stores and the byte of a long code fit the room");

namespace {

std::uint32_t entryCount(std::uint32_t entry) { return entry >> COUNT_SHIFT; }

std::uint32_t entryBytes(std::uint32_t entry) { return entry >> BYTES_SHIFT; }

}  // namespace

constexpr std::size_t TABLE_ENTRIES = std::size_t{1} << FAST_DECODE_TABLE_BITS;
constexpr unsigned LONG_WIDTH_SHIFT = 24;

namespace {

// The rest of a code from long table node on, one table's bits at a time.
std::uint8_t walkFrom(const FastDecoder* decoder, unsigned node, const std::uint8_t* data, std::uint64_t* bit) {
  std::uint64_t at = *bit;
  for (;;) {
    const std::uint32_t table = decoder->longTables[node];
    const unsigned width = table >> LONG_WIDTH_SHIFT;
    const std::uint64_t bits = loadLittleEndian<std::uint64_t>(data + (at >> 3)) >> (at & 7);
    const std::size_t index = static_cast<std::size_t>(bits & ((1u << width) - 1));
    const std::uint16_t entry = decoder->longEntries[(table & ((1u << LONG_WIDTH_SHIFT) - 1)) + index];
    if ((entry & FAST_LONG_LEAF) != 0) {
      *bit = at + ((entry >> 8) & 15u);
      return static_cast<std::uint8_t>(entry);
    }
    at += width;
    node = entry;
  }
}

// A code's bits in stream order, the first step in bit 0 of word 0; bits at
// and past the code's length may be anything.
using CodeBits = std::array<std::uint64_t, 4>;

// count (at most FAST_DECODE_TABLE_BITS) bits of a code from bit from on.
unsigned codeBitsAt(const CodeBits& bits, unsigned from, unsigned count) {
  const unsigned word = from / 64;
  const unsigned shift = from % 64;
  std::uint64_t value = bits[word] >> shift;
  if (shift + count > 64) value |= bits[word + 1] << (64 - shift);
  return static_cast<unsigned>(value) & ((1u << count) - 1);
}

// The tables are filled from the leaves' codes, taken in any order, in a few
// passes that each write an entry about once:
//
// - single: the codes that fit the index, shortest first, each written once
//   into a table as wide as it, which is doubled (copied into its upper half)
//   whenever a longer code comes;
// - table: every index's first code, from single, and then, for each first
//   code, the codes that fit after it (and after those) over the indices
//   they take;
// - a code longer than the index goes along its path through the long
//   tables, which are made as its path first reaches them.  A long table
//   under the index is as wide as the longest code through it needs, up to
//   the index (most long codes are only a few bits longer than the index),
//   and the rare tables below those as wide as the longest code of all needs.
//
// Every index of a whole code is filled, so the marks of entries not yet
// filled never survive.
class TableFiller {
 public:
  // Until finish, single holds the longest code that begins with each index
  // of a long code, so that the long table there is made as wide as it needs.
  explicit TableFiller(FastDecoder* decoder) : decoder_(decoder) {
    decoder_->table.fill(NOT_FILLED);
    decoder_->single.fill(0);
    decoder_->longEntries.clear();
  }

  // Every code, before any is added.
  void note(const CodeBits& bits, unsigned length) {
    longest_ = std::max(longest_, length);
    if (length <= FAST_DECODE_TABLE_BITS) return;
    std::uint16_t& longestHere = decoder_->single[codeBitsAt(bits, 0, FAST_DECODE_TABLE_BITS)];
    longestHere = static_cast<std::uint16_t>(std::max<unsigned>(longestHere, length));
  }

  void add(const CodeBits& bits, unsigned length, std::uint8_t symbol) {
    if (length <= FAST_DECODE_TABLE_BITS) {
      fitting_[fittingCount_++] = FittingCode{static_cast<std::uint16_t>(codeBitsAt(bits, 0, length)),
                                              static_cast<std::uint8_t>(length), symbol};
      return;
    }
    const unsigned index = codeBitsAt(bits, 0, FAST_DECODE_TABLE_BITS);
    if (decoder_->table[index] == NOT_FILLED) {
      decoder_->table[index] = newLongTable(decoder_->single[index] - FAST_DECODE_TABLE_BITS) << BYTES_SHIFT;
      decoder_->single[index] = 0;
      longPrefixes_[longPrefixCount_++] = static_cast<std::uint16_t>(index);
    }
    unsigned node = entryBytes(decoder_->table[index]);
    for (unsigned at = FAST_DECODE_TABLE_BITS;;) {
      const std::uint32_t table = decoder_->longTables[node];
      const unsigned width = table >> LONG_WIDTH_SHIFT;
      const std::size_t start = table & ((1u << LONG_WIDTH_SHIFT) - 1);
      const unsigned rest = length - at;
      if (rest <= width) {
        const std::uint16_t leaf = static_cast<std::uint16_t>(FAST_LONG_LEAF | rest << 8 | symbol);
        const unsigned next = codeBitsAt(bits, at, rest);
        for (std::size_t high = 0; high < std::size_t{1} << (width - rest); ++high) {
          decoder_->longEntries[start + (next | high << rest)] = leaf;
        }
        return;
      }
      const std::size_t next = start + codeBitsAt(bits, at, width);
      if (decoder_->longEntries[next] == NOT_FILLED_LONG) {
        decoder_->longEntries[next] = static_cast<std::uint16_t>(newLongTable(longest_ - (at + width)));
      }
      node = decoder_->longEntries[next];
      at += width;
    }
  }

  void finish() {
    // Shortest first.
    std::array<std::uint8_t, FAST_DECODE_TABLE_BITS + 2> firstOfLength{};
    for (std::size_t k = 0; k < fittingCount_; ++k) ++firstOfLength[fitting_[k].length + 1u];
    for (unsigned length = 1; length <= FAST_DECODE_TABLE_BITS; ++length) {
      firstOfLength[length + 1] = static_cast<std::uint8_t>(firstOfLength[length + 1] + firstOfLength[length]);
    }
    std::array<FittingCode, 256> sorted;
    for (std::size_t k = 0; k < fittingCount_; ++k) sorted[firstOfLength[fitting_[k].length]++] = fitting_[k];

    std::uint16_t* const single = decoder_->single.data();
    unsigned width = 0;
    for (std::size_t k = 0; k < fittingCount_; ++k) {
      for (; width < sorted[k].length; ++width) std::memcpy(single + (1u << width), single, sizeof *single << width);
      single[sorted[k].first] = static_cast<std::uint16_t>(sorted[k].symbol | sorted[k].length << 8);
    }
    for (; width < FAST_DECODE_TABLE_BITS; ++width)
      std::memcpy(single + (1u << width), single, sizeof *single << width);
    for (std::size_t k = 0; k < longPrefixCount_; ++k) single[longPrefixes_[k]] = 0;

    // Without a branch, so that the loop goes a vector at a time; a long
    // code's entry stays as add made it.
    std::uint32_t* const table = decoder_->table.data();
    for (std::size_t index = 0; index < TABLE_ENTRIES; ++index) {
      const std::uint32_t code = single[index];
      const std::uint32_t entry = (code >> 8) | (code & 0xFFu) << BYTES_SHIFT | 1u << COUNT_SHIFT;
      table[index] = code != 0 ? entry : table[index];
    }
    for (std::size_t k = 0; k < fittingCount_; ++k) {
      const FittingCode& first = sorted[k];
      fillAfter(sorted, first.first, first.length, 1, first.symbol);
    }
  }

 private:
  static constexpr std::uint32_t NOT_FILLED = 0xFFFFFFFFu;
  static constexpr std::uint16_t NOT_FILLED_LONG = 0xFFFF;  // a leaf mark, but of more bits than a table takes

  struct FittingCode {
    std::uint16_t first;  // the code's bits
    std::uint8_t length;
    std::uint8_t symbol;
  };

  // A table for codes that go on for up to rest bits more.
  std::uint32_t newLongTable(unsigned rest) {
    const unsigned width = std::min<unsigned>(FAST_DECODE_TABLE_BITS, rest);
    const std::size_t start = decoder_->longEntries.size();
    decoder_->longEntries.resize(start + (std::size_t{1} << width), NOT_FILLED_LONG);
    decoder_->longTables[longTableCount_] = static_cast<std::uint32_t>(start) | width << LONG_WIDTH_SHIFT;
    return longTableCount_++;
  }

  // Every index that begins with prefix (used bits of it, count codes that
  // spell bytes) and then a code that fits gets that code too.
  void fillAfter(const std::array<FittingCode, 256>& sorted, unsigned prefix, unsigned used, unsigned count,
                 std::uint32_t bytes) {
    if (count == MAX_BYTES_PER_ENTRY) return;
    for (std::size_t k = 0; k < fittingCount_ && used + sorted[k].length <= FAST_DECODE_TABLE_BITS; ++k) {
      const FittingCode& code = sorted[k];
      const unsigned index = prefix | static_cast<unsigned>(code.first) << used;
      const unsigned taken = used + code.length;
      const std::uint32_t withCode = bytes | std::uint32_t{code.symbol} << (8 * count);
      const std::uint32_t entry = taken | withCode << BYTES_SHIFT | (count + 1) << COUNT_SHIFT;
      std::uint32_t* const table = decoder_->table.data();
      for (std::size_t high = 0; high < TABLE_ENTRIES >> taken; ++high) table[index | high << taken] = entry;
      fillAfter(sorted, index, taken, count + 1, withCode);
    }
  }

  FastDecoder* decoder_;
  unsigned longest_ = 0;
  // A whole tree of TREE_NODES nodes has at most 256 leaves.
  std::array<FittingCode, 256> fitting_;
  std::size_t fittingCount_ = 0;
  std::array<std::uint16_t, 256> longPrefixes_;
  std::size_t longPrefixCount_ = 0;
  std::uint32_t longTableCount_ = 0;
};

// Calls visit(path, depth, symbol) for every leaf, in left-first order, on the
// one walk of the tree (arraytree/treewalk.h).  The tree has passed the check,
// so no path is longer than the four words of CodeBits.
template <typename Visit>
void forEachLeaf(const arrayTree* tree, Visit visit) {
  arrayTreeForEachLeaf(*tree, arrayTreeTop(tree), [&](const ArrayTreePathNode& leaf) {
    CodeBits path;
    std::copy_n(leaf.path.begin(), path.size(), path.begin());
    visit(path, leaf.depth, static_cast<std::uint8_t>(leaf.node.Node));
  });
}

void buildDecoder(FastDecoder* decoder, const arrayTree* tree) {
  TableFiller filler(decoder);
  forEachLeaf(tree, [&](const CodeBits& path, unsigned depth, std::uint8_t) { filler.note(path, depth); });
  forEachLeaf(tree,
              [&](const CodeBits& path, unsigned depth, std::uint8_t symbol) { filler.add(path, depth, symbol); });
  filler.finish();
}

}  // namespace

void fastDecoderInit(FastDecoder* decoder, const arrayTree* tree) {
  if (!isBuiltinTree(*tree)) {
    buildDecoder(decoder, tree);
    return;
  }
  // Filling the tables of several bytes an entry takes some 40 µs; a copy of
  // them takes one.
  static const FastDecoder builtin = [] {
    FastDecoder made;
    buildDecoder(&made, &mytree_data);
    return made;
  }();
  *decoder = builtin;
}

namespace {

// Calls visit(code, length, byte) for the bytes of order, which have the
// lengths given, in that order, with their canonical codes in stream order:
// the first code of each length is all 0 bits, and each next code is the one
// before plus one, counting from its last step back; a longer code goes on
// from there with 0 bits, which in stream order leaves the bits as they are.
// The lengths make a whole tree exactly when that count runs over at the
// very last code; false when it does not (and nothing is visited past the
// code it runs over at).
template <typename Visit>
bool forEachCanonicalCode(std::span<const std::uint8_t> order, std::span<const int, 256> lengths, Visit visit) {
  CodeBits code{};
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint8_t byte = order[k];
    const unsigned length = static_cast<unsigned>(lengths[byte]);
    visit(code, length, byte);
    // Plus one from the last step back: trailing 1 steps become 0 until a 0 step becomes 1.
    unsigned step = length;
    bool carried = true;
    while (carried && step > 0) {
      --step;
      const std::uint64_t bit = std::uint64_t{1} << (step % 64);
      carried = (code[step / 64] & bit) != 0;
      code[step / 64] ^= bit;
    }
    // Running over leaves no room for another code; not running over at the end leaves a hole.
    if (carried != (k + 1 == order.size())) return false;
  }
  return true;
}

}  // namespace

bool fastDecoderInitLengths(FastDecoder* decoder, std::span<const int, 256> lengths) {
  std::array<int, FAST_CODE_MAX_BITS + 2> perLength{};
  for (const int length : lengths) {
    if (length < 0 || length > FAST_CODE_MAX_BITS) return false;
    ++perLength[static_cast<std::size_t>(length)];
  }
  // The bytes in canonical order, by length and then by byte.
  int present = 0;
  for (unsigned length = 1; length <= FAST_CODE_MAX_BITS; ++length) {
    const int here = perLength[length];
    perLength[length] = present;
    present += here;
  }
  if (present < 2) return false;
  std::array<std::uint8_t, 256> order;
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] > 0) {
      order[static_cast<std::size_t>(perLength[static_cast<std::size_t>(lengths[byte])]++)] =
          static_cast<std::uint8_t>(byte);
    }
  }
  const std::span<const std::uint8_t> inOrder(order.data(), static_cast<std::size_t>(present));

  TableFiller filler(decoder);
  if (!forEachCanonicalCode(inOrder, lengths, [&](const CodeBits& code, unsigned length, std::uint8_t) {
        filler.note(code, length);
      })) {
    return false;
  }
  forEachCanonicalCode(inOrder, lengths, [&](const CodeBits& code, unsigned length, std::uint8_t byte) {
    filler.add(code, length, byte);
  });
  filler.finish();
  return true;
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
    *to++ = walkFrom(decoder, entryBytes(entry), data, &bit);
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
  const unsigned index =
      static_cast<unsigned>(loadLittleEndian<std::uint64_t>(data + (*bit >> 3)) >> (*bit & 7)) & INDEX_MASK;
  const std::uint16_t single = decoder->single[index];
  if (single != 0) {
    *bit += single >> 8;
    return static_cast<std::uint8_t>(single);
  }
  std::uint64_t at = *bit + FAST_DECODE_TABLE_BITS;
  const std::uint8_t byte = walkFrom(decoder, entryBytes(decoder->table[index]), data, &at);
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
