// Code lengths and canonical trees (see codelengths.h).
//
// The unlimited lengths come from the two-queue Huffman construction over
// counts sorted once: the leaves are taken in ascending order and the joined
// nodes come out in ascending order too, so the two smallest are always at the
// heads of the two queues, and no heap or allocation is needed.  The .hz frame
// planner runs it for every candidate merge, so it must be cheap.
//
// The limited lengths come from package-merge.  On a tie it takes the leaf
// before the package: a leaf taken lengthens one code by a bit, a package two
// or more, so the symbols of count 0 (which tie with everything of weight 0)
// get codes no longer than the code space of the others leaves them.
//
// The lengths of a tree are the depths of its leaves on the one walk of the
// tree (arraytree/treewalk.h).
#include "huffman/codelengths.h"

#include <algorithm>
#include <vector>

#include "arraytree/treewalk.h"

namespace huff {

namespace {

// The bytes that occur, ascending by count and then by byte.  Counts below
// 2^55 sort as one key each (count above, byte below), which is several times
// faster than comparing pairs; the planner's counts always are.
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

// An item of package-merge holds at most one coin of each symbol for each
// depth, so it weighs less than CODE_LENGTH_MAX times the sum of the counts: a
// sum below 2^56 keeps every weight inside 64 bits.
constexpr std::uint64_t COUNT_SUM_LIMIT = std::uint64_t{1} << 56;

std::uint64_t scaledCount(std::uint64_t count, int shift) {
  return count == 0 ? 0 : std::max<std::uint64_t>(count >> shift, 1);
}

int countShift(std::span<const std::uint64_t> counts) {
  for (int shift = 0;; ++shift) {
    std::uint64_t sum = 0;
    bool fits = true;
    for (const std::uint64_t count : counts) {
      const std::uint64_t scaled = scaledCount(count, shift);
      if (scaled >= COUNT_SUM_LIMIT - sum) {
        fits = false;
        break;
      }
      sum += scaled;
    }
    if (fits) return shift;
  }
}

}  // namespace

CodeLengths codeLengthsOptimal(const FrequencyTable& counts, std::uint64_t* codeBits) {
  CodeLengths lengths{};
  std::array<int, 256> symbols{};
  const int n = sortedSymbols(counts, &symbols);
  std::uint64_t bits = 0;
  if (n == 1) {
    lengths[symbols[0]] = 1;
    lengths[symbols[0] == 0 ? 1 : 0] = 1;
    bits = static_cast<std::uint64_t>(counts[symbols[0]]);
  } else if (n > 1) {
    std::array<int, 511> depth;
    bits = huffmanDepths(counts, symbols, n, &depth);
    for (int k = 0; k < n; ++k) lengths[symbols[k]] = depth[k];
  }
  if (codeBits != nullptr) *codeBits = bits;
  return lengths;
}

bool codeLengthsLimited(const FrequencyTable& counts, int maxLength, CodeLengths* lengths) {
  if (maxLength < CODE_LENGTH_LIMIT_MIN || maxLength > CODE_LENGTH_MAX) return false;
  std::array<std::uint64_t, 256> unsignedCounts{};
  for (int byte = 0; byte < 256; ++byte)
    unsignedCounts[byte] = static_cast<std::uint64_t>(std::max<std::int64_t>(counts[byte], 0));
  return codeLengthsPackageMerge(unsignedCounts, maxLength, *lengths);
}

bool codeLengthsWithin(std::span<const std::uint64_t> counts, int maxLength, std::span<int> lengths) {
  const std::size_t n = counts.size();
  const bool huffman = n >= 2 && n <= 256 && lengths.size() == n &&
                       std::all_of(counts.begin(), counts.end(), [](std::uint64_t count) {
                         return count > 0 && count < (std::uint64_t{1} << 55);
                       });
  if (huffman) {
    FrequencyTable table{};
    for (std::size_t k = 0; k < n; ++k) table[k] = static_cast<std::int64_t>(counts[k]);
    std::array<int, 256> symbols{};
    const int sorted = sortedSymbols(table, &symbols);
    std::array<int, 511> depth;
    (void)huffmanDepths(table, symbols, sorted, &depth);
    if (*std::max_element(depth.begin(), depth.begin() + sorted) <= maxLength) {
      for (int k = 0; k < sorted; ++k) lengths[static_cast<std::size_t>(symbols[k])] = depth[k];
      return true;
    }
  }
  return codeLengthsPackageMerge(counts, maxLength, lengths);
}

bool codeLengthsPackageMerge(std::span<const std::uint64_t> counts, int maxLength, std::span<int> lengths) {
  const std::size_t n = counts.size();
  if (n < 2 || n > 256 || lengths.size() != n || maxLength < 1 || maxLength > CODE_LENGTH_MAX) return false;
  if (maxLength < 8 && n > (std::size_t{1} << maxLength)) return false;

  // The leaves, lightest first; among equal weights the lower index first.
  const int shift = countShift(counts);
  std::array<std::uint64_t, 256> scaled{};
  std::array<int, 256> order{};
  for (std::size_t k = 0; k < n; ++k) {
    scaled[k] = scaledCount(counts[k], shift);
    order[k] = static_cast<int>(k);
  }
  std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](int a, int b) { return scaled[a] < scaled[b]; });
  std::array<std::uint64_t, 256> leaves{};
  for (std::size_t k = 0; k < n; ++k) leaves[k] = scaled[order[k]];

  // No depth ever gives more than its 2n - 2 lightest items, so each list is
  // cut there.  packaged[depth - 1][k] says whether item k of that depth's
  // list is a package of two items of the depth below (else the next leaf).
  // A depth's list is made from the list below alone, so once one comes out
  // the same as the list below, every depth above has that list too: from
  // that depth (settled) up, its row stands for them all, and a high limit
  // costs no more than the depth the counts need.
  const std::size_t most = 2 * n - 2;
  const auto depths = static_cast<std::size_t>(maxLength);
  std::vector<std::uint8_t> packaged((depths - 1) * most, 0);
  std::vector<std::uint64_t> below(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<std::uint64_t> list;
  list.reserve(most);
  std::size_t settled = 1;
  for (std::size_t depth = depths - 1; depth >= 1; --depth) {
    list.clear();
    std::uint8_t* kinds = &packaged[(depth - 1) * most];
    std::size_t leaf = 0;
    std::size_t pair = 0;
    while (list.size() < most && (leaf < n || pair + 1 < below.size())) {
      const bool packageLeft = pair + 1 < below.size();
      const std::uint64_t package = packageLeft ? below[pair] + below[pair + 1] : 0;
      if (leaf < n && (!packageLeft || leaves[leaf] <= package)) {  // the leaf first on a tie
        list.push_back(leaves[leaf++]);
      } else {
        kinds[list.size()] = 1;
        list.push_back(package);
        pair += 2;
      }
    }
    if (list == below) {
      settled = depth;
      break;
    }
    below.swap(list);
  }

  // From depth 1 down, the items taken: each leaf taken lengthens its symbol
  // by one, and each package taken asks for two items of the depth below.
  // The leaves of a depth's list come in their sorted order, so the leaves
  // taken are always the lightest ones.
  std::array<int, 256> sortedLength{};
  std::size_t take = most;
  for (std::size_t depth = 1; depth <= depths && take > 0; ++depth) {
    std::size_t leavesTaken = take;
    if (depth < depths) {
      const std::uint8_t* kinds = &packaged[(std::max(depth, settled) - 1) * most];
      leavesTaken = static_cast<std::size_t>(std::count(kinds, kinds + take, std::uint8_t{0}));
    }
    leavesTaken = std::min(leavesTaken, n);  // always so when n symbols fit in maxLength bits
    for (std::size_t k = 0; k < leavesTaken; ++k) ++sortedLength[k];
    take = 2 * (take - leavesTaken);
  }
  for (std::size_t k = 0; k < n; ++k) lengths[static_cast<std::size_t>(order[k])] = sortedLength[k];
  return true;
}

namespace {

Failure refused(Refusal refusal) { return Failure{.code = Failed::LengthsRefused, .refusal = refusal}; }

}  // namespace

Failure codeLengthsCheck(const CodeLengths& lengths) {
  std::array<int, CODE_LENGTH_MAX + 1> perLength{};
  int coded = 0;
  for (const int length : lengths) {
    if (length < 0 || length > CODE_LENGTH_MAX) return refused(Refusal::LengthAbove255);
    if (length > 0) ++perLength[length];
    coded += length > 0;
  }
  if (coded < 2) return refused(Refusal::FewerThanTwoCodes);
  // From the deepest level up, pairs of nodes make one node a level higher;
  // a whole tree leaves exactly one node, the root, and never an odd one out.
  std::uint64_t carried = 0;
  for (int length = CODE_LENGTH_MAX; length >= 1; --length) {
    const std::uint64_t nodes = carried + static_cast<std::uint64_t>(perLength[length]);
    if (nodes % 2 != 0) return refused(Refusal::NotWhole);
    carried = nodes / 2;
  }
  if (carried != 1) return refused(Refusal::NotWhole);
  return {};
}

void codeLengthsCanonicalTree(const CodeLengths& lengths, arrayTree* tree) {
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
  for (int length = 0; length <= CODE_LENGTH_MAX && open > 0; ++length) {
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

CodeLengths codeLengthsOfTree(const arrayTree& tree) {
  CodeLengths lengths{};
  arrayTreeForEachLeaf(tree, tree.topNode, [&](const ArrayTreePathNode& leaf) {
    lengths[static_cast<unsigned char>(leaf.node.Node)] = static_cast<int>(leaf.depth);
  });
  return lengths;
}

std::uint64_t codeLengthsBits(const FrequencyTable& counts, const CodeLengths& lengths) {
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 256; ++byte) {
    bits += static_cast<std::uint64_t>(counts[byte]) * static_cast<std::uint64_t>(lengths[byte]);
  }
  return bits;
}

}  // namespace huff
