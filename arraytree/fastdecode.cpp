// Table-driven expansion (see fastcode.h).
//
// The main loop tops a 64-bit buffer up to at least 56 bits with one 8-byte
// load and makes as many table look-ups from it as fit (four of 12 bits).  It runs only while 64 bits remain before stopBit, so
// every byte it decodes begins before stopBit; the last codes before stopBit,
// and the rest of every code longer than the index, are followed through the
// tree one bit at a time, which is exact at the end of the data.
#include <bit>
#include <cstring>

#include "arraytree/fastcode.h"

constexpr unsigned INDEX_MASK = (1u << FAST_DECODE_TABLE_BITS) - 1;
constexpr unsigned LOOKUPS_PER_LOAD = 56 / FAST_DECODE_TABLE_BITS;
constexpr unsigned MAX_BYTES_PER_ENTRY = 3;
static_assert(FAST_DECODE_TABLE_BITS >= 10 && FAST_DECODE_TABLE_BITS <= 12, "a load feeds four look-ups or more");
static_assert(LOOKUPS_PER_LOAD * MAX_BYTES_PER_ENTRY + 1 <= FAST_DECODE_MIN_ROOM, "a load's bytes fit the room");

static std::uint32_t entryLength(std::uint32_t entry) { return entry & 63u; }
static std::uint32_t entryCount(std::uint32_t entry) { return (entry >> 6) & 3u; }
static std::uint32_t entryPayload(std::uint32_t entry) { return entry >> 8; }

static std::uint64_t loadLittle64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, at, sizeof value);
  } else {
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  }
  return value;
}

static void storeLittle32(std::uint8_t* at, std::uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
  } else {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

static bool isLeaf(const FastDecoder* decoder, int node) { return decoder->child[node][0] < 0; }

// The entry of one index: the bytes whose codes lie wholly inside its bits, or
// the node reached when not even the first code ends inside them.
static std::uint32_t makeEntry(const FastDecoder* decoder, int root, unsigned index) {
  std::uint32_t bytes = 0;
  unsigned count = 0;
  unsigned used = 0;
  while (count < MAX_BYTES_PER_ENTRY && used < FAST_DECODE_TABLE_BITS) {
    int node = root;
    unsigned at = used;
    while (!isLeaf(decoder, node) && at < FAST_DECODE_TABLE_BITS) node = decoder->child[node][(index >> at++) & 1u];
    if (!isLeaf(decoder, node)) {
      if (count == 0) return static_cast<std::uint32_t>(node) << 8;
      break;
    }
    bytes |= std::uint32_t{decoder->symbol[node]} << (8 * count);
    ++count;
    used = at;
  }
  return used | count << 6 | bytes << 8;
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
  for (unsigned index = 0; index <= INDEX_MASK; ++index) {
    decoder->table[index] = makeEntry(decoder, decoder->root, index);
  }
}

static std::uint8_t walkFrom(const FastDecoder* decoder, int node, const std::uint8_t* data, std::uint64_t* bit) {
  std::uint64_t at = *bit;
  while (!isLeaf(decoder, node)) {
    node = decoder->child[node][(data[at >> 3] >> (at & 7)) & 1u];
    ++at;
  }
  *bit = at;
  return decoder->symbol[node];
}

FastDecodeResult fastDecode(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t startBit,
                            std::uint64_t stopBit, std::span<std::uint8_t> out) {
  const std::uint32_t* table = decoder->table.data();
  std::uint64_t bit = startBit;
  std::uint8_t* to = out.data();
  std::uint8_t* const toLimit = out.data() + (out.size() - FAST_DECODE_MIN_ROOM);

  // bits holds the next avail bits of the stream, from bit on; next is the
  // first byte not yet in it.  A refill loads 8 bytes and keeps the whole
  // bytes that fit, which leaves 56 to 63 bits.
  const std::uint8_t* next = data + (bit >> 3) + 1;
  std::uint64_t bits = data[bit >> 3] >> (bit & 7);
  unsigned avail = 8 - static_cast<unsigned>(bit & 7);
  while (stopBit > bit && stopBit - bit >= 64 && to <= toLimit) {
    bits |= loadLittle64(next) << avail;
    next += (63 - avail) >> 3;
    avail |= 56;
    // A long code's entry consumes nothing and writes nothing, so the
    // look-ups after it in the same load repeat it harmlessly.
    for (unsigned lookup = 0; lookup < LOOKUPS_PER_LOAD; ++lookup) {
      const std::uint32_t entry = table[bits & INDEX_MASK];
      storeLittle32(to, entryPayload(entry));
      to += entryCount(entry);
      bits >>= entryLength(entry);
      avail -= entryLength(entry);
    }
    bit = 8 * static_cast<std::uint64_t>(next - data) - avail;
    const std::uint32_t entry = table[bits & INDEX_MASK];
    if (entryCount(entry) != 0) continue;
    // A code longer than the index: on from the node that the index reached.
    bit += FAST_DECODE_TABLE_BITS;
    *to++ = walkFrom(decoder, static_cast<int>(entryPayload(entry)), data, &bit);
    next = data + (bit >> 3) + 1;
    bits = data[bit >> 3] >> (bit & 7);
    avail = 8 - static_cast<unsigned>(bit & 7);
  }
  while (bit < stopBit && to <= toLimit) *to++ = walkFrom(decoder, decoder->root, data, &bit);
  return FastDecodeResult{bit, static_cast<std::size_t>(to - out.data())};
}
