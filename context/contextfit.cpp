// Fitting context models (see contextfit.h).
//
// A cluster keeps its counts dense (256 values) and the bytes it has in a
// list, so that the cost of merging two clusters, or of moving a context,
// is a walk over the smaller of the two: the entropy of a merge changes
// only at the bytes both have.  The merge costs of every pair of clusters
// are kept in a matrix with each row's least, and a merge recomputes the
// row of the cluster it makes and rescans the rows whose least pointed at
// either of the two.
#include "context/contextfit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>

#include "context/contextdecode.h"
#include "context/contextstore.h"
#include "huffman/codelengths.h"

namespace huff {

namespace {

// The table bits of most models' decoders (contextTableBits), for the
// price of their set-up while K is chosen.
constexpr unsigned CONTEXT_WIDE_TABLE_BITS = 11;

// n log2 n from tables, made once: n log2 n for n below XLOGX_TABLE, and
// log2 of larger n from log2 of its top XLOGX_BITS bits, interpolated.
constexpr unsigned XLOGX_BITS = 12;
constexpr std::size_t XLOGX_TABLE = std::size_t{1} << XLOGX_BITS;

// log2 of n at least 1, by the series of atanh: ln m = 2 (t + t^3/3 + ...)
// with t = (m - 1) / (m + 1) for m = n / 2^k in [1, 2), so t < 1/3 and 24
// terms are exact to a double.  The library calls nothing of libm, whose
// static archive a program linked with a shared libc cannot take, and the
// tables are made when it is compiled.
constexpr double seriesLog2(std::uint64_t n) {
  constexpr double LN2 = 0.69314718055994530942;
  const unsigned k = static_cast<unsigned>(std::bit_width(n)) - 1;
  const double m = static_cast<double>(n) / static_cast<double>(std::uint64_t{1} << k);
  const double t = (m - 1) / (m + 1);
  double power = t;
  double sum = 0;
  for (unsigned term = 1; term < 48; term += 2) {
    sum += power / term;
    power *= t * t;
  }
  return k + 2 * sum / LN2;
}

// n log2 n below XLOGX_TABLE, and log2 of the mantissas 1 + i / 4096 of a
// double, at which larger n are interpolated.
struct LogTables {
  std::array<double, XLOGX_TABLE> xlogx{};
  std::array<double, XLOGX_TABLE + 1> mantissaLog2{};
};

constexpr LogTables makeLogTables() {
  LogTables made;
  for (std::size_t n = 1; n < XLOGX_TABLE; ++n) made.xlogx[n] = static_cast<double>(n) * seriesLog2(n);
  for (std::size_t i = 0; i <= XLOGX_TABLE; ++i) made.mantissaLog2[i] = seriesLog2(XLOGX_TABLE + i) - XLOGX_BITS;
  return made;
}

constexpr LogTables LOG_TABLES = makeLogTables();

// For large n, from the bits of n as a double: its exponent, and its
// mantissa's log2 interpolated between the table's points.
double xlogx(std::uint64_t n) {
  if (n < XLOGX_TABLE) return LOG_TABLES.xlogx[n];
  constexpr unsigned MANTISSA_BITS = 52;
  constexpr unsigned BELOW_INDEX = MANTISSA_BITS - XLOGX_BITS;
  const auto value = static_cast<double>(n);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>(bits >> MANTISSA_BITS) - 1023;
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << MANTISSA_BITS) - 1);
  const std::size_t index = mantissa >> BELOW_INDEX;
  const double part = static_cast<double>(mantissa & ((std::uint64_t{1} << BELOW_INDEX) - 1)) * 0x1p-40;
  static_assert(BELOW_INDEX == 40, "the interpolation's scale");
  const double low = LOG_TABLES.mantissaLog2[index];
  return value * (exponent + low + part * (LOG_TABLES.mantissaLog2[index + 1] - low));
}

struct Cluster {
  std::array<std::uint32_t, 256> counts{};
  std::vector<std::uint8_t> bytes;  // those with a count
  std::uint64_t total = 0;
  double bits = 0;  // its entropy
  bool alive = true;

  void add(const std::uint32_t* row, const std::vector<std::uint8_t>& rowBytes, std::uint64_t rowTotal) {
    for (const std::uint8_t byte : rowBytes) {
      if (counts[byte] == 0) bytes.push_back(byte);
      counts[byte] += row[byte];
    }
    total += rowTotal;
  }
  void remove(const std::uint32_t* row, const std::vector<std::uint8_t>& rowBytes, std::uint64_t rowTotal) {
    for (const std::uint8_t byte : rowBytes) counts[byte] -= row[byte];
    total -= rowTotal;
    std::erase_if(bytes, [&](std::uint8_t byte) { return counts[byte] == 0; });
  }
  void price() {
    double sum = 0;
    for (const std::uint8_t byte : bytes) sum += xlogx(counts[byte]);
    bits = xlogx(total) - sum;
  }
};

// What merging b into a adds to their entropies.
double mergeCost(const Cluster& a, const Cluster& b) {
  const Cluster& small = a.bytes.size() <= b.bytes.size() ? a : b;
  const Cluster& large = &small == &a ? b : a;
  double shared = 0;
  for (const std::uint8_t byte : small.bytes) {
    const std::uint64_t x = small.counts[byte];
    const std::uint64_t y = large.counts[byte];
    if (y != 0) shared += xlogx(x + y) - xlogx(x) - xlogx(y);
  }
  return xlogx(a.total + b.total) - xlogx(a.total) - xlogx(b.total) - shared;
}

// What adding a context's row to a cluster adds to its entropy.
double joinCost(const Cluster& cluster, const std::uint32_t* row, const std::vector<std::uint8_t>& rowBytes,
                std::uint64_t rowTotal) {
  double change = xlogx(cluster.total + rowTotal) - xlogx(cluster.total);
  for (const std::uint8_t byte : rowBytes) {
    const std::uint64_t had = cluster.counts[byte];
    change -= xlogx(had + row[byte]) - xlogx(had);
  }
  return change;
}

// The contexts that occur, with their rows' bytes.
struct Contexts {
  std::vector<std::uint8_t> value;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<std::uint64_t> total;
  std::array<bool, 256> alphabet{};
};

Contexts contextsOf(const ContextCounts& counts) {
  Contexts contexts;
  for (int context = 0; context < 256; ++context) {
    if (!counts.rows[context]) continue;
    const std::uint32_t* row = &counts.pairs[static_cast<std::size_t>(context) * 256];
    std::vector<std::uint8_t> bytes;
    std::uint64_t total = 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (row[byte] == 0) continue;
      bytes.push_back(static_cast<std::uint8_t>(byte));
      total += row[byte];
      contexts.alphabet[byte] = true;
    }
    if (total == 0) continue;
    contexts.value.push_back(static_cast<std::uint8_t>(context));
    contexts.bytes.push_back(std::move(bytes));
    contexts.total.push_back(total);
  }
  return contexts;
}

// Context c (whose row of counts is row) joined to whichever of clusters its
// row adds the least entropy to.
void seatAtCheapest(const Contexts& contexts, std::size_t c, const std::uint32_t* row, std::span<Cluster> clusters,
                    std::vector<int>* clusterOf) {
  std::size_t home = 0;
  double least = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    const double change = joinCost(clusters[k], row, contexts.bytes[c], contexts.total[c]);
    if (change < least) {
      least = change;
      home = k;
    }
  }
  clusters[home].add(row, contexts.bytes[c], contexts.total[c]);
  (*clusterOf)[c] = static_cast<int>(home);
}

// The stored bits of a tree of the given bytes in a model of that alphabet,
// about: a length value a byte of the alphabet, short where the tree has no
// code for it.
double treeBitsEstimate(std::size_t treeBytes, std::size_t alphabet) {
  return 3.5 * static_cast<double>(treeBytes) + 1.0 * static_cast<double>(alphabet - treeBytes);
}

// Code lengths of a cluster's counts within codeBits, two codes at least.
ContextLengths lengthsOf(const std::array<std::uint64_t, 256>& counts, unsigned codeBits,
                         const std::array<bool, 256>& alphabet) {
  std::vector<std::uint64_t> used;
  std::vector<int> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (counts[byte] == 0) continue;
    used.push_back(counts[byte]);
    bytes.push_back(byte);
  }
  if (used.size() == 1) {
    // A tree needs two leaves: the other is a byte of the alphabet if there is one.
    int other = bytes[0] == 0 ? 1 : 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (alphabet[byte] && byte != bytes[0]) {
        other = byte;
        break;
      }
    }
    used.push_back(0);
    bytes.push_back(other);
  }
  std::vector<int> lengths(used.size());
  (void)codeLengthsWithin(used, static_cast<int>(codeBits), lengths);
  ContextLengths tree{};
  for (std::size_t k = 0; k < used.size(); ++k) tree[bytes[k]] = static_cast<std::uint8_t>(lengths[k]);
  return tree;
}

// The model whose trees are those of the given clusters of contexts, and
// the bits of the counts coded with it.
std::uint64_t modelOf(const ContextCounts& counts, const Contexts& contexts, const std::vector<int>& clusterOf,
                      unsigned trees, unsigned codeBits, ContextSource source, ContextModel* model) {
  std::vector<std::array<std::uint64_t, 256>> sums(trees);
  for (auto& sum : sums) sum.fill(0);
  for (std::size_t c = 0; c < contexts.value.size(); ++c) {
    const std::uint32_t* row = &counts.pairs[static_cast<std::size_t>(contexts.value[c]) * 256];
    for (const std::uint8_t byte : contexts.bytes[c]) sums[static_cast<std::size_t>(clusterOf[c])][byte] += row[byte];
  }
  model->source = source;
  model->trees.clear();
  for (unsigned tree = 0; tree < trees; ++tree) model->trees.push_back(lengthsOf(sums[tree], codeBits, contexts.alphabet));
  model->map.fill(0);
  for (std::size_t c = 0; c < contexts.value.size(); ++c) {
    model->map[contexts.value[c]] = static_cast<std::uint8_t>(clusterOf[c]);
  }
  std::uint64_t bits = 0;
  for (unsigned tree = 0; tree < trees; ++tree) {
    for (int byte = 0; byte < 256; ++byte) bits += sums[tree][byte] * model->trees[tree][byte];
  }
  return bits;
}

// Greedy merging of the clusters down to one, and the count of clusters
// along the way with the least estimated cost: the merges and that count.
struct MergePath {
  std::vector<std::pair<int, int>> merges;  // (into, taken in), in order
  std::size_t bestCount = 1;
};

MergePath mergeDown(std::vector<Cluster>* clusters, std::size_t alphabet, unsigned maxTrees, double entryBits) {
  const std::size_t n = clusters->size();
  MergePath path;
  std::vector<float> cost(n * n, 0);
  std::vector<std::size_t> best(n, 0);
  constexpr float NONE = std::numeric_limits<float>::infinity();
  const auto rescan = [&](std::size_t row) {
    float least = NONE;
    std::size_t at = row;
    for (std::size_t col = 0; col < n; ++col) {
      if (col == row || !(*clusters)[col].alive) continue;
      if (cost[row * n + col] < least) {
        least = cost[row * n + col];
        at = col;
      }
    }
    best[row] = at;
  };
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      cost[a * n + b] = cost[b * n + a] = static_cast<float>(mergeCost((*clusters)[a], (*clusters)[b]));
    }
  }
  for (std::size_t row = 0; row < n; ++row) rescan(row);
  double bits = 0;
  double treeBits = 0;
  for (const Cluster& cluster : *clusters) {
    bits += cluster.bits;
    treeBits += treeBitsEstimate(cluster.bytes.size(), alphabet);
  }
  const auto estimate = [&](std::size_t count) {
    const double mapBits = count > 1 ? static_cast<double>(std::bit_width(count - 1) * (alphabet + 1)) : 0;
    const double tables = entryBits * static_cast<double>(count << CONTEXT_WIDE_TABLE_BITS);
    return bits + treeBits + mapBits + tables;
  };
  double least = std::numeric_limits<double>::infinity();
  if (n <= maxTrees) {
    least = estimate(n);
    path.bestCount = n;
  }
  for (std::size_t count = n; count > 1; --count) {
    std::size_t a = n;
    float lowest = NONE;
    for (std::size_t row = 0; row < n; ++row) {
      if ((*clusters)[row].alive && best[row] != row && cost[row * n + best[row]] < lowest) {
        lowest = cost[row * n + best[row]];
        a = row;
      }
    }
    const std::size_t b = best[a];
    Cluster& into = (*clusters)[a];
    Cluster& taken = (*clusters)[b];
    treeBits -= treeBitsEstimate(into.bytes.size(), alphabet) + treeBitsEstimate(taken.bytes.size(), alphabet);
    bits -= into.bits + taken.bits;
    into.add(taken.counts.data(), taken.bytes, taken.total);
    into.price();
    taken.alive = false;
    bits += into.bits;
    treeBits += treeBitsEstimate(into.bytes.size(), alphabet);
    path.merges.emplace_back(static_cast<int>(a), static_cast<int>(b));
    for (std::size_t col = 0; col < n; ++col) {
      if (col == a || !(*clusters)[col].alive) continue;
      cost[a * n + col] = cost[col * n + a] = static_cast<float>(mergeCost(into, (*clusters)[col]));
    }
    rescan(a);
    for (std::size_t row = 0; row < n; ++row) {
      if (row == a || !(*clusters)[row].alive) continue;
      if (best[row] == a || best[row] == b) {
        rescan(row);
      } else if (cost[row * n + a] < cost[row * n + best[row]]) {
        best[row] = a;
      }
    }
    if (count - 1 <= maxTrees && estimate(count - 1) < least) {
      least = estimate(count - 1);
      path.bestCount = count - 1;
    }
  }
  return path;
}

// Rounds of moving each context to the cluster it adds fewest bits to.
void moveContexts(const ContextCounts& counts, const Contexts& contexts, unsigned rounds, std::vector<Cluster>* clusters,
                  std::vector<int>* clusterOf) {
  for (unsigned round = 0; round < rounds; ++round) {
    bool moved = false;
    for (std::size_t c = 0; c < contexts.value.size(); ++c) {
      const std::uint32_t* row = &counts.pairs[static_cast<std::size_t>(contexts.value[c]) * 256];
      Cluster& home = (*clusters)[static_cast<std::size_t>((*clusterOf)[c])];
      if (home.total == contexts.total[c]) continue;  // alone in its cluster: moving would empty it
      home.remove(row, contexts.bytes[c], contexts.total[c]);
      int bestCluster = (*clusterOf)[c];
      double least = joinCost(home, row, contexts.bytes[c], contexts.total[c]);
      for (std::size_t k = 0; k < clusters->size(); ++k) {
        if (static_cast<int>(k) == (*clusterOf)[c]) continue;
        const double change = joinCost((*clusters)[k], row, contexts.bytes[c], contexts.total[c]);
        if (change < least) {
          least = change;
          bestCluster = static_cast<int>(k);
        }
      }
      moved = moved || bestCluster != (*clusterOf)[c];
      (*clusterOf)[c] = bestCluster;
      (*clusters)[static_cast<std::size_t>(bestCluster)].add(row, contexts.bytes[c], contexts.total[c]);
    }
    if (!moved) break;
  }
}

// Whether trees of their own for contexts could save more than a second
// tree costs to store: the order-0 entropy of the counts less the order-1
// entropy, less the order-1 entropy's bias on few counts (half a bit, in
// nats, for each pair that occurs beyond one a context: Miller and
// Madow's), so that bytes drawn independently, whose pairs all occur a few
// times each, are not clustered for nothing.  A second tree costs at least
// its lengths, a bit for each context in the map, and where the decoding
// tables are priced, a second table as large as one tree's (the codes of at
// most 11 bits that a fit takes give every model of more trees more
// entries), which is most of what a short text could gain.
bool contextsMayPay(const ContextCounts& counts, const Contexts& contexts, std::size_t alphabet,
                    const ContextFitOptions& options) {
  std::array<std::uint64_t, 256> columns{};
  double orderOne = 0;
  std::size_t pairs = 0;
  for (std::size_t c = 0; c < contexts.value.size(); ++c) {
    const std::uint32_t* row = &counts.pairs[static_cast<std::size_t>(contexts.value[c]) * 256];
    double sum = 0;
    for (const std::uint8_t byte : contexts.bytes[c]) {
      sum += xlogx(row[byte]);
      columns[byte] += row[byte];
    }
    orderOne += xlogx(contexts.total[c]) - sum;
    pairs += contexts.bytes[c].size();
  }
  double orderZero = 0;
  std::uint64_t total = 0;
  for (const std::uint64_t column : columns) {
    orderZero -= xlogx(column);
    total += column;
  }
  orderZero += xlogx(total);
  constexpr double LN2 = 0.69314718055994530942;
  const double bias = static_cast<double>(pairs - contexts.value.size()) / (2 * LN2);
  double secondTree = treeBitsEstimate(alphabet, alphabet) + static_cast<double>(contexts.value.size());
  if (options.codeBits <= 11) {
    const unsigned tableBits = std::min(11u, contextShortTableBits(static_cast<std::size_t>(counts.bytes)));
    secondTree += options.entryBits * static_cast<double>(std::size_t{1} << tableBits);
  }
  return orderZero - orderOne - bias > secondTree;
}

}  // namespace

namespace {

// Below this a text's rows are marked one by one: its bytes, the contexts
// of the pairs it adds (and CONTEXT_FIRST); above, all of them at once.
constexpr std::size_t ROWS_MARKED_BELOW = std::size_t{1} << 16;

void markRows(ContextCounts* counts, std::span<const std::uint8_t> contexts) {
  if (contexts.size() >= ROWS_MARKED_BELOW) {
    counts->rows.fill(true);
    return;
  }
  counts->rows[CONTEXT_FIRST] = true;
  for (const std::uint8_t context : contexts) counts->rows[context] = true;
}

}  // namespace

void contextCountsClear(ContextCounts* counts) {
  for (std::size_t context = 0; context < 256; ++context) {
    if (!counts->rows[context]) continue;
    std::fill_n(counts->pairs.begin() + static_cast<std::ptrdiff_t>(context * 256), 256, 0);
    counts->rows[context] = false;
  }
  counts->bytes = 0;
}

void contextCountFrame(ContextCounts* counts, std::span<const std::uint8_t> text) {
  markRows(counts, text);
  constexpr unsigned S = CONTEXT_STREAMS;
  static_assert(S == 6, "the parts are counted six side by side");
  std::uint32_t* const pairs = counts->pairs.data();
  const std::uint8_t* const bytes = text.data();
  // The parts side by side, each in registers of its own, so that a pair
  // that repeats is not counted into the same counter back to back.
  const std::size_t shortest = text.size() / S;
  const std::uint8_t* p0 = bytes + contextPartStart(text.size(), 0);
  const std::uint8_t* p1 = bytes + contextPartStart(text.size(), 1);
  const std::uint8_t* p2 = bytes + contextPartStart(text.size(), 2);
  const std::uint8_t* p3 = bytes + contextPartStart(text.size(), 3);
  const std::uint8_t* p4 = bytes + contextPartStart(text.size(), 4);
  const std::uint8_t* p5 = bytes + contextPartStart(text.size(), 5);
  unsigned c0 = CONTEXT_FIRST, c1 = CONTEXT_FIRST, c2 = CONTEXT_FIRST;
  unsigned c3 = CONTEXT_FIRST, c4 = CONTEXT_FIRST, c5 = CONTEXT_FIRST;
  for (std::size_t step = 0; step < shortest; ++step) {
    const unsigned b0 = p0[step], b1 = p1[step], b2 = p2[step], b3 = p3[step], b4 = p4[step], b5 = p5[step];
    ++pairs[c0 << 8 | b0];
    ++pairs[c1 << 8 | b1];
    ++pairs[c2 << 8 | b2];
    ++pairs[c3 << 8 | b3];
    ++pairs[c4 << 8 | b4];
    ++pairs[c5 << 8 | b5];
    c0 = b0, c1 = b1, c2 = b2, c3 = b3, c4 = b4, c5 = b5;
  }
  // What the shortest part leaves of the others: a byte at most.
  const std::array<const std::uint8_t*, S> from{p0 + shortest, p1 + shortest, p2 + shortest,
                                               p3 + shortest, p4 + shortest, p5 + shortest};
  const std::array<unsigned, S> context{c0, c1, c2, c3, c4, c5};
  for (unsigned part = 0; part < S; ++part) {
    unsigned before = context[part];
    for (const std::uint8_t* at = from[part]; at != bytes + contextPartStart(text.size(), part + 1); ++at) {
      ++pairs[before << 8 | *at];
      before = *at;
    }
  }
  counts->bytes += text.size();
}

void contextCountBeside(ContextCounts* counts, std::span<const std::uint8_t> text,
                        std::span<const std::uint8_t> beside) {
  markRows(counts, beside);
  // Four stretches side by side, as contextCountFrame's parts, so that a
  // pair that repeats is seldom counted into the same counter back to back.
  // The counters are turned byte-major while they count, and back after:
  // the bytes beside are often the random ones (the low byte of a value
  // beside its exponent), and a few bytes under many contexts would put the
  // counters a multiple of 4 KiB apart, where a processor takes a load for
  // one of the stores just before it and waits.
  std::uint32_t* const pairs = counts->pairs.data();
  const auto transpose = [pairs] {
    for (unsigned row = 0; row < 256; ++row) {
      for (unsigned column = row + 1; column < 256; ++column) std::swap(pairs[row << 8 | column], pairs[column << 8 | row]);
    }
  };
  transpose();
  const std::size_t n = std::min(text.size(), beside.size());
  const std::size_t quarter = n / 4;
  const std::uint8_t* const t = text.data();
  const std::uint8_t* const b = beside.data();
  // The bytes are all read before the counters are stored to, which may be
  // the text for all the compiler knows.
  for (std::size_t at = 0; at < quarter; ++at) {
    const unsigned p0 = unsigned{t[at]} << 8 | b[at];
    const unsigned p1 = unsigned{t[at + quarter]} << 8 | b[at + quarter];
    const unsigned p2 = unsigned{t[at + 2 * quarter]} << 8 | b[at + 2 * quarter];
    const unsigned p3 = unsigned{t[at + 3 * quarter]} << 8 | b[at + 3 * quarter];
    ++pairs[p0];
    ++pairs[p1];
    ++pairs[p2];
    ++pairs[p3];
  }
  for (std::size_t at = 4 * quarter; at < n; ++at) ++pairs[unsigned{t[at]} << 8 | b[at]];
  transpose();
  counts->bytes += n;
}

std::size_t contextSetUpEntries(const ContextModel& model, std::size_t textBytes) {
  return model.trees.size() << contextTableBits(model, textBytes);
}

double contextEntropyBits(std::span<const std::uint32_t, 256> counts) {
  double sum = 0;
  std::uint64_t total = 0;
  for (const std::uint32_t count : counts) {
    sum += xlogx(count);
    total += count;
  }
  return xlogx(total) - sum;
}

bool contextCountedBits(const ContextModel& model, const ContextCounts& counts, std::uint64_t* bits) {
  std::uint64_t sum = 0;
  bool covered = true;
  for (int context = 0; context < 256; ++context) {
    if (!counts.rows[context]) continue;
    const std::uint32_t* row = &counts.pairs[static_cast<std::size_t>(context) * 256];
    const bool mapped = model.map[context] < model.trees.size();
    const ContextLengths& tree = model.trees[mapped ? model.map[context] : 0];
    for (int byte = 0; byte < 256; ++byte) {
      sum += std::uint64_t{row[byte]} * tree[byte];
      covered = covered && (row[byte] == 0 || (mapped && tree[byte] != 0));
    }
  }
  *bits = sum;
  return covered;
}

namespace {

// What a fit is made of: the contexts that occur, and the model of one tree
// priced exactly, which the clusters must beat.
struct FitStart {
  unsigned codeBits;
  Contexts contexts;
  std::size_t alphabet;
  ContextFitResult oneTree;
};

FitStart fitStart(const ContextCounts& counts, const ContextFitOptions& options, ContextModel* model) {
  FitStart start{std::clamp(options.codeBits, 9u, CONTEXT_CODE_BITS_MAX), contextsOf(counts), 0, {}};
  start.alphabet =
      static_cast<std::size_t>(std::count(start.contexts.alphabet.begin(), start.contexts.alphabet.end(), true));
  const std::vector<int> together(start.contexts.value.size(), 0);
  const std::uint64_t oneTreeBits = modelOf(counts, start.contexts, together, 1, start.codeBits, options.source, model);
  start.oneTree = ContextFitResult{oneTreeBits, contextModelBytes(*model)};
  return start;
}

// The clusters moved, the empty ones dropped, their trees' exact lengths,
// and the model they make where it costs less than the one of one tree in
// *model (with the tables priced at options.entryBits an entry).
ContextFitResult finishFit(const ContextCounts& counts, const ContextFitOptions& options, const FitStart& start,
                           std::vector<Cluster>* clusters, std::vector<int>* clusterOf, ContextModel* model) {
  moveContexts(counts, start.contexts, options.rounds, clusters, clusterOf);
  std::vector<int> used(clusters->size(), -1);
  unsigned trees = 0;
  for (int& cluster : *clusterOf) {
    if (used[static_cast<std::size_t>(cluster)] < 0) used[static_cast<std::size_t>(cluster)] = static_cast<int>(trees++);
  }
  for (int& cluster : *clusterOf) cluster = used[static_cast<std::size_t>(cluster)];
  ContextModel fitted;
  const std::uint64_t fittedBits = modelOf(counts, start.contexts, *clusterOf, trees, start.codeBits, options.source, &fitted);
  const ContextFitResult priced{fittedBits, contextModelBytes(fitted)};
  const auto total = [&](const ContextFitResult& fit, const ContextModel& of) {
    return static_cast<double>(fit.codeBits + 8 * fit.modelBytes) +
           options.entryBits * static_cast<double>(contextSetUpEntries(of, counts.bytes));
  };
  if (total(priced, fitted) < total(start.oneTree, *model)) {
    *model = std::move(fitted);
    return priced;
  }
  return start.oneTree;
}

}  // namespace

ContextFitResult contextFit(const ContextCounts& counts, const ContextFitOptions& options, ContextModel* model) {
  const unsigned maxTrees = std::clamp(options.maxTrees, 1u, CONTEXT_TREES_MAX);
  const FitStart start = fitStart(counts, options, model);
  const Contexts& contexts = start.contexts;
  const std::size_t alphabet = start.alphabet;
  if (maxTrees == 1 || contexts.value.size() < 2) return start.oneTree;
  if (!contextsMayPay(counts, contexts, alphabet, options)) return start.oneTree;

  // The clusters to start from: the busiest contexts, each joined by the
  // others that it codes in fewest bits.
  std::vector<std::size_t> order(contexts.value.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return contexts.total[a] > contexts.total[b]; });
  const std::size_t seeds = std::min<std::size_t>(std::max(options.seeds, 2u), order.size());
  std::vector<Cluster> clusters(seeds);
  std::vector<int> clusterOf(contexts.value.size(), -1);
  const auto rowOf = [&](std::size_t c) { return &counts.pairs[static_cast<std::size_t>(contexts.value[c]) * 256]; };
  for (std::size_t k = 0; k < seeds; ++k) {
    clusters[k].add(rowOf(order[k]), contexts.bytes[order[k]], contexts.total[order[k]]);
    clusterOf[order[k]] = static_cast<int>(k);
  }
  for (std::size_t k = seeds; k < order.size(); ++k) {
    seatAtCheapest(contexts, order[k], rowOf(order[k]), std::span(clusters).first(seeds), &clusterOf);
  }
  for (Cluster& cluster : clusters) cluster.price();

  // Merged down to the count that costs least, and the contexts moved.
  std::vector<Cluster> merging = clusters;
  const MergePath path = mergeDown(&merging, alphabet, maxTrees, options.entryBits);
  if (path.bestCount < 2) return start.oneTree;
  std::vector<int> into(seeds);
  std::iota(into.begin(), into.end(), 0);
  const std::size_t mergesTaken = seeds - path.bestCount;
  for (std::size_t k = 0; k < mergesTaken; ++k) {
    const auto [a, b] = path.merges[k];
    clusters[static_cast<std::size_t>(a)].add(clusters[static_cast<std::size_t>(b)].counts.data(),
                                             clusters[static_cast<std::size_t>(b)].bytes,
                                             clusters[static_cast<std::size_t>(b)].total);
    clusters[static_cast<std::size_t>(b)].alive = false;
    for (int& target : into) {
      if (target == b) target = a;
    }
  }
  std::vector<Cluster> kept;
  std::vector<int> renumber(seeds, -1);
  for (std::size_t k = 0; k < seeds; ++k) {
    if (!clusters[k].alive) continue;
    renumber[k] = static_cast<int>(kept.size());
    kept.push_back(std::move(clusters[k]));
  }
  for (int& cluster : clusterOf) cluster = renumber[static_cast<std::size_t>(into[static_cast<std::size_t>(cluster)])];
  return finishFit(counts, options, start, &kept, &clusterOf, model);
}

ContextFitResult contextFitFrom(const ContextCounts& counts, const ContextFitOptions& options, const ContextModel& from,
                                ContextModel* model) {
  const FitStart start = fitStart(counts, options, model);
  const Contexts& contexts = start.contexts;
  const std::size_t trees = from.trees.size();
  if (trees < 2 || contexts.value.size() < 2) return start.oneTree;
  // The contexts that the model maps keep their tree; the others join the
  // tree that codes them in fewest bits.
  std::array<bool, 256> mapped = contextAlphabet(from);
  if (from.source == ContextSource::Beside) mapped.fill(true);
  std::vector<Cluster> clusters(trees);
  std::vector<int> clusterOf(contexts.value.size(), -1);
  const auto rowOf = [&](std::size_t c) { return &counts.pairs[static_cast<std::size_t>(contexts.value[c]) * 256]; };
  for (std::size_t c = 0; c < contexts.value.size(); ++c) {
    const std::uint8_t context = contexts.value[c];
    if (!mapped[context] && context != CONTEXT_FIRST) continue;
    clusterOf[c] = from.map[context];
    clusters[from.map[context]].add(rowOf(c), contexts.bytes[c], contexts.total[c]);
  }
  for (std::size_t c = 0; c < contexts.value.size(); ++c) {
    if (clusterOf[c] < 0) seatAtCheapest(contexts, c, rowOf(c), std::span(clusters).first(trees), &clusterOf);
  }
  return finishFit(counts, options, start, &clusters, &clusterOf, model);
}

}  // namespace huff
