// Code lengths of frames (see lengths.h).
//
// The Huffman construction is the two-queue one over counts sorted once: the
// leaves are taken in ascending order and the joined nodes come out in
// ascending order too, so the two smallest are always at the heads of the two
// queues, and no heap or allocation is needed.  It runs for every candidate
// merge of the block chooser, so it must be cheap.
#include "hz/lengths.h"

#include <algorithm>
#include <array>
#include <bit>

namespace huff {

namespace {

constexpr int MAX_LENGTH = 255;

int presentCount(const CodeLengths& lengths) {
  return static_cast<int>(std::count_if(lengths.begin(), lengths.end(), [](int length) { return length > 0; }));
}

// The bytes that occur, ascending by count and then by byte.  Counts below
// 2^55 sort as one key each (count above, byte below), which is several times
// faster than comparing pairs; the chooser's counts always are.
int sortedSymbols(const FrequencyTable& counts, std::array<int, 256>* symbols) {
  std::array<std::uint64_t, 256> keys{};
  int n = 0;
  bool small = true;
  for (int byte = 0; byte < 256; ++byte) {
    if (counts[byte] <= 0) continue;
    small = small && counts[byte] < (std::int64_t{1} << 55);
    keys[n] = static_cast<std::uint64_t>(counts[byte]) << 8 | static_cast<std::uint64_t>(byte);
    (*symbols)[n++] = byte;
  }
  if (small) {
    std::sort(keys.begin(), keys.begin() + n);
    for (int k = 0; k < n; ++k) (*symbols)[k] = static_cast<int>(keys[k] & 0xFF);
  } else {
    std::sort(symbols->begin(), symbols->begin() + n,
              [&](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });
  }
  return n;
}


// The Huffman tree over the n sorted symbols: the depth of each leaf (in
// sorted order) and the code bits, the sum of the weights of the joined nodes.
std::uint64_t huffmanDepths(const FrequencyTable& counts, const std::array<int, 256>& symbols, int n,
                            std::array<int, 511>* depth) {
  // Nodes 0..n-1 are the leaves in sorted order, n..2n-2 the joined nodes in
  // the order they are made, so a parent always has a higher index.
  std::array<std::uint64_t, 511> weight;
  std::array<int, 511> parent;
  for (int k = 0; k < n; ++k) weight[k] = static_cast<std::uint64_t>(counts[symbols[k]]);
  int leaf = 0;
  int joined = n;
  const auto takeSmallest = [&](int made) {
    // A leaf goes first on a tie, which keeps the tree shallow.
    if (leaf < n && (joined >= made || weight[leaf] <= weight[joined])) return leaf++;
    return joined++;
  };
  std::uint64_t bits = 0;
  for (int made = n; made < 2 * n - 1; ++made) {
    const int first = takeSmallest(made);
    const int second = takeSmallest(made);
    weight[made] = weight[first] + weight[second];
    bits += weight[made];
    parent[first] = made;
    parent[second] = made;
  }
  (*depth)[2 * n - 2] = 0;
  for (int node = 2 * n - 3; node >= 0; --node) (*depth)[node] = (*depth)[parent[node]] + 1;
  return bits;
}

}  // namespace

CodeLengths hzOptimalLengths(const FrequencyTable& counts) {
  CodeLengths lengths{};
  std::array<int, 256> symbols{};
  const int n = sortedSymbols(counts, &symbols);
  if (n == 0) return lengths;
  if (n == 1) {
    lengths[symbols[0]] = 1;
    lengths[symbols[0] == 0 ? 1 : 0] = 1;
    return lengths;
  }
  std::array<int, 511> depth;
  huffmanDepths(counts, symbols, n, &depth);
  for (int k = 0; k < n; ++k) lengths[symbols[k]] = depth[k];
  return lengths;
}

HzTreeCost hzOptimalCost(const FrequencyTable& counts) {
  std::array<int, 256> symbols{};
  const int n = sortedSymbols(counts, &symbols);
  if (n <= 1) {
    const CodeLengths lengths = hzOptimalLengths(counts);
    return HzTreeCost{hzCodeBits(counts, lengths), hzLengthsBytes(lengths)};
  }
  std::array<int, 511> depth;
  HzTreeCost cost;
  cost.codeBits = huffmanDepths(counts, symbols, n, &depth);
  const auto [shallowest, deepest] = std::minmax_element(depth.begin(), depth.begin() + n);
  int width = 0;
  while ((1 << width) <= *deepest - *shallowest) ++width;
  cost.lengthsBytes = HZ_LENGTHS_HEAD_BYTES + (static_cast<std::size_t>(n * width) + 7) / 8;
  return cost;
}

const char* hzLengthsFault(const CodeLengths& lengths) {
  std::array<int, MAX_LENGTH + 1> perLength{};
  for (const int length : lengths) {
    if (length < 0 || length > MAX_LENGTH) return "a code length is above 255";
    if (length > 0) ++perLength[length];
  }
  if (presentCount(lengths) < 2) return "fewer than two bytes have a code";
  // From the deepest level up, pairs of nodes make one node a level higher;
  // a whole tree leaves exactly one node, the root, and never an odd one out.
  std::uint64_t carried = 0;
  for (int length = MAX_LENGTH; length >= 1; --length) {
    const std::uint64_t nodes = carried + static_cast<std::uint64_t>(perLength[length]);
    if (nodes % 2 != 0) return "the code lengths do not make a whole tree";
    carried = nodes / 2;
  }
  if (carried != 1) return "the code lengths do not make a whole tree";
  return nullptr;
}

void hzCanonicalTree(const CodeLengths& lengths, arrayTree* tree) {
  *tree = arrayTree{};
  arrayTreeInit(tree);
  // The open slots of one level, left to right: its codes take the first
  // slots in byte order, and every slot left over becomes a node whose two
  // children are the slots of the next level.  A whole tree has no more
  // nodes on a level than leaves, so 256 slots are always room enough, and
  // nothing is allocated (trees are made on the frames' own threads).
  std::array<std::int16_t, 256> slots{};
  std::array<std::int16_t, 256> next{};
  std::size_t open = 1;
  slots[0] = arrayTreeNewNode(tree, NO_NODE, INTERNAL_SYMBOL, NO_NODE);
  for (int length = 0; length <= MAX_LENGTH && open > 0; ++length) {
    std::size_t taken = 0;
    for (int byte = 0; byte < 256 && taken < open; ++byte) {
      if (length > 0 && lengths[byte] == length) tree->arrayTree[slots[taken++]].Node = static_cast<char>(byte);
    }
    std::size_t opened = 0;
    for (std::size_t k = taken; k < open && opened + 2 <= next.size(); ++k) {
      arrayTreeNode& node = tree->arrayTree[slots[k]];
      node.Node = INTERNAL_SYMBOL;
      node.Left = arrayTreeNewNode(tree, NO_NODE, INTERNAL_SYMBOL, NO_NODE);
      node.Right = arrayTreeNewNode(tree, NO_NODE, INTERNAL_SYMBOL, NO_NODE);
      next[opened++] = node.Left;
      next[opened++] = node.Right;
    }
    slots.swap(next);
    open = opened;
  }
}

static int shortestLength(const CodeLengths& lengths) {
  int shortest = MAX_LENGTH;
  for (const int length : lengths) {
    if (length > 0) shortest = std::min(shortest, length);
  }
  return shortest;
}

static int excessWidth(const CodeLengths& lengths, int shortest) {
  int longest = shortest;
  for (const int length : lengths) longest = std::max(longest, length);
  int width = 0;
  while ((1 << width) <= longest - shortest) ++width;
  return width;
}

std::size_t hzLengthsBytes(const CodeLengths& lengths) {
  const int width = excessWidth(lengths, shortestLength(lengths));
  return HZ_LENGTHS_HEAD_BYTES + (static_cast<std::size_t>(presentCount(lengths) * width) + 7) / 8;
}

void hzPutLengths(const CodeLengths& lengths, std::vector<std::uint8_t>* bytes) {
  const int shortest = shortestLength(lengths);
  const int width = excessWidth(lengths, shortest);
  std::array<std::uint8_t, HZ_LENGTHS_MAP_BYTES> map{};
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] > 0) map[byte / 8] = static_cast<std::uint8_t>(map[byte / 8] | 1u << (byte % 8));
  }
  bytes->insert(bytes->end(), map.begin(), map.end());
  bytes->push_back(static_cast<std::uint8_t>(shortest));
  bytes->push_back(static_cast<std::uint8_t>(width));
  std::uint32_t pending = 0;
  int count = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] == 0) continue;
    pending |= static_cast<std::uint32_t>(lengths[byte] - shortest) << count;
    count += width;
    for (; count >= 8; count -= 8, pending >>= 8) bytes->push_back(static_cast<std::uint8_t>(pending));
  }
  if (count > 0) bytes->push_back(static_cast<std::uint8_t>(pending));
}

static int mappedCount(std::span<const std::uint8_t> map) {
  int count = 0;
  for (const std::uint8_t bits : map) count += std::popcount(bits);
  return count;
}

std::size_t hzLengthsRestBytes(std::span<const std::uint8_t, HZ_LENGTHS_HEAD_BYTES> head) {
  const int width = std::min<int>(head[HZ_LENGTHS_MAP_BYTES + 1], 8);
  return (static_cast<std::size_t>(mappedCount(head.first(HZ_LENGTHS_MAP_BYTES)) * width) + 7) / 8;
}

const char* hzGetLengths(std::span<const std::uint8_t> bytes, CodeLengths* lengths) {
  if (bytes.size() < HZ_LENGTHS_HEAD_BYTES) return "its code lengths are cut short";
  const int shortest = bytes[HZ_LENGTHS_MAP_BYTES];
  const int width = bytes[HZ_LENGTHS_MAP_BYTES + 1];
  if (shortest == 0 || width > 8) return "its code lengths are not sound";
  const std::size_t rest = hzLengthsRestBytes(bytes.first<HZ_LENGTHS_HEAD_BYTES>());
  if (bytes.size() != HZ_LENGTHS_HEAD_BYTES + rest) return "its code lengths are cut short";
  CodeLengths read{};
  std::size_t at = HZ_LENGTHS_HEAD_BYTES;
  std::uint32_t pending = 0;
  int count = 0;
  const std::uint32_t mask = (1u << width) - 1;
  for (int byte = 0; byte < 256; ++byte) {
    if ((bytes[byte / 8] >> (byte % 8) & 1) == 0) continue;
    while (count < width) {
      pending |= static_cast<std::uint32_t>(bytes[at++]) << count;
      count += 8;
    }
    read[byte] = shortest + static_cast<int>(pending & mask);
    pending >>= width;
    count -= width;
  }
  // Padding bits that are not 0 are damage like any other.
  if (pending != 0) return "its code lengths are not sound";
  if (const char* fault = hzLengthsFault(read)) return fault;
  *lengths = read;
  return nullptr;
}

}  // namespace huff
