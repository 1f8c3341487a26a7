// Length-limited codes: optimal against every length assignment for small
// alphabets, every byte coded within the limit for skewed, flat and empty
// counts, and the same bits as a Huffman code wherever the limit does not bind.
#include "huffman/codelengths.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "arraytree/treecheck.h"
#include "support/english_text.h"

using namespace huff;

namespace {

using Counts = std::vector<std::uint64_t>;
using Lengths = std::vector<int>;

// What a code costs: its bits on the counts, then the lengths of the symbols
// of count 0 (the tie rule among codes of equal bits).
struct Cost {
  std::uint64_t bits = 0;
  int unseenLength = 0;
  bool operator==(const Cost&) const = default;
};

Cost costOf(const Counts& counts, const Lengths& lengths) {
  Cost cost;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    cost.bits += counts[k] * static_cast<std::uint64_t>(lengths[k]);
    if (counts[k] == 0) cost.unseenLength += lengths[k];
  }
  return cost;
}

// Every assignment of lengths 1..limit to n symbols whose Kraft sum is exactly 1.
void wholeCodes(std::size_t n, int limit, Lengths* partial, std::uint64_t room,
                const std::function<void(const Lengths&)>& visit) {
  if (partial->size() == n) {
    if (room == 0) visit(*partial);
    return;
  }
  for (int length = 1; length <= limit; ++length) {
    const std::uint64_t space = std::uint64_t{1} << (limit - length);
    if (space > room) continue;
    partial->push_back(length);
    wholeCodes(n, limit, partial, room - space, visit);
    partial->pop_back();
  }
}

Cost bruteForceBest(const Counts& counts, int limit) {
  Cost best{std::numeric_limits<std::uint64_t>::max(), 0};
  Lengths partial;
  wholeCodes(counts.size(), limit, &partial, std::uint64_t{1} << limit, [&](const Lengths& lengths) {
    const Cost cost = costOf(counts, lengths);
    if (cost.bits < best.bits || (cost.bits == best.bits && cost.unseenLength < best.unseenLength)) best = cost;
  });
  return best;
}

std::uint64_t kraftRoom(const Lengths& lengths, int limit) {
  std::uint64_t used = 0;
  for (const int length : lengths) used += std::uint64_t{1} << (limit - length);
  return used;
}

TEST(PackageMergeTest, OptimalAgainstEveryAssignmentOfLengths) {
  std::mt19937_64 random(23);
  std::vector<Counts> cases = {{1, 1}, {0, 0}, {5, 0}, {1, 2, 4, 8, 16, 32}, {1, 1, 2, 3, 5, 8, 13},
                               {0, 0, 0, 0, 0, 7}, {3, 0, 3, 0, 3}, {100, 1, 1, 0, 0, 0, 0}};
  for (int draw = 0; draw < 40; ++draw) {
    Counts counts(2 + random() % 6);
    for (std::uint64_t& count : counts) count = random() % 3 == 0 ? 0 : random() % (draw < 20 ? 10 : 100000);
    cases.push_back(counts);
  }
  for (const Counts& counts : cases) {
    const std::size_t n = counts.size();
    int shortest = 0;
    while ((std::size_t{1} << shortest) < n) ++shortest;
    for (int limit = std::max(shortest, 1); limit <= static_cast<int>(n); ++limit) {
      Lengths lengths(n, -1);
      ASSERT_TRUE(codeLengthsPackageMerge(counts, limit, lengths));
      SCOPED_TRACE(::testing::PrintToString(counts) + " limit " + std::to_string(limit) + " lengths " +
                   ::testing::PrintToString(lengths));
      for (const int length : lengths) {
        EXPECT_GE(length, 1);
        EXPECT_LE(length, limit);
      }
      EXPECT_EQ(kraftRoom(lengths, limit), std::uint64_t{1} << limit);
      EXPECT_EQ(costOf(counts, lengths), bruteForceBest(counts, limit));
    }
  }
}

TEST(PackageMergeTest, RefusesWhatNoCodeCanHold) {
  Lengths lengths(5, -1);
  const Counts five = {1, 2, 3, 4, 5};
  EXPECT_FALSE(codeLengthsPackageMerge(five, 2, lengths));  // 5 codes in 2 bits
  EXPECT_FALSE(codeLengthsPackageMerge(five, 0, lengths));
  EXPECT_FALSE(codeLengthsPackageMerge(five, CODE_LENGTH_MAX + 1, lengths));
  EXPECT_FALSE(codeLengthsPackageMerge(Counts{1}, 8, std::span(lengths).first(1)));
  Lengths many(257, -1);
  EXPECT_FALSE(codeLengthsPackageMerge(Counts(257, 1), 16, many));
  EXPECT_FALSE(codeLengthsPackageMerge(five, 8, std::span(lengths).first(4)));
  EXPECT_EQ(lengths, Lengths(5, -1));
  EXPECT_TRUE(codeLengthsPackageMerge(five, 3, lengths));
}

// The optimal bits of a code over all 256 bytes, by the textbook merge of the two lightest.
std::uint64_t huffmanBits(const FrequencyTable& counts) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> weights;
  for (const std::int64_t count : counts) weights.push(static_cast<std::uint64_t>(count));
  std::uint64_t bits = 0;
  while (weights.size() > 1) {
    const std::uint64_t a = weights.top();
    weights.pop();
    const std::uint64_t b = weights.top();
    weights.pop();
    bits += a + b;
    weights.push(a + b);
  }
  return bits;
}

std::uint64_t bitsOf(const FrequencyTable& counts, const CodeLengths& lengths) {
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 256; ++byte) bits += static_cast<std::uint64_t>(counts[byte]) * static_cast<std::uint64_t>(lengths[byte]);
  return bits;
}

FrequencyTable countsOf(const std::vector<std::uint8_t>& text) {
  FrequencyTable counts{};
  for (const std::uint8_t byte : text) ++counts[byte];
  return counts;
}

CodeLengths limited(const FrequencyTable& counts, int limit) {
  CodeLengths lengths{};
  EXPECT_TRUE(codeLengthsLimited(counts, limit, &lengths)) << limit;
  return lengths;
}

// Every byte gets a code within the limit, the lengths make a whole tree, and
// its canonical tree is one the coder accepts.
void expectWholeWithin(const CodeLengths& lengths, int limit) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_GE(lengths[byte], 1) << byte;
    EXPECT_LE(lengths[byte], limit) << byte;
  }
  EXPECT_FALSE(codeLengthsCheck(lengths).failed());
  arrayTree tree;
  codeLengthsCanonicalTree(lengths, &tree);
  EXPECT_FALSE(arrayTreeCheck(&tree).failed());
  EXPECT_EQ(tree.firstFreeNode, 511);
}

TEST(CodeLengthsLimitedTest, EveryByteCodedWithinTheLimit) {
  FrequencyTable fibonacci{};  // a chain 90 deep, the deepest a 64-bit count allows
  fibonacci[0] = 1;
  fibonacci[1] = 1;
  for (int byte = 2; byte < 91; ++byte) fibonacci[byte] = fibonacci[byte - 1] + fibonacci[byte - 2];
  FrequencyTable halving{};  // byte k about 2^-(k+1) of a text: lengths 1, 2, 3 ...
  for (int byte = 0; byte < 62; ++byte) halving[byte] = std::int64_t{1} << (61 - byte);
  FrequencyTable flat{};
  flat.fill(1000);
  FrequencyTable huge{};
  huge.fill(std::numeric_limits<std::int64_t>::max());
  huge[3] = 1;
  FrequencyTable negative{};
  negative.fill(-5);
  negative['a'] = 10;
  const FrequencyTable english = countsOf(testtext::englishLikeText(100000, 7));
  const FrequencyTable one = countsOf(std::vector<std::uint8_t>(100, 'x'));
  const FrequencyTable cases[] = {fibonacci, halving, flat, huge, negative, english, one, FrequencyTable{}};
  for (const FrequencyTable& counts : cases) {
    for (const int limit : {8, 9, 12, 16, 32, 100, 255}) {
      SCOPED_TRACE("case " + std::to_string(&counts - cases) + " limit " + std::to_string(limit));
      expectWholeWithin(limited(counts, limit), limit);
    }
  }
  // Scaled counts still give the rare byte the longest code.
  const CodeLengths hugeLengths = limited(huge, 16);
  EXPECT_EQ(hugeLengths[3], *std::max_element(hugeLengths.begin(), hugeLengths.end()));
}

TEST(CodeLengthsLimitedTest, AllEightBitsWhereNothingElseFitsOrPays) {
  CodeLengths eights;
  eights.fill(8);
  const FrequencyTable english = countsOf(testtext::englishLikeText(100000, 7));
  FrequencyTable flat{};
  flat.fill(3);
  EXPECT_EQ(limited(english, 8), eights);
  for (const int limit : {8, 16, 255}) {
    EXPECT_EQ(limited(flat, limit), eights) << limit;
    EXPECT_EQ(limited(FrequencyTable{}, limit), eights) << limit;
  }
  CodeLengths untouched{};
  EXPECT_FALSE(codeLengthsLimited(english, 7, &untouched));
  EXPECT_FALSE(codeLengthsLimited(english, 256, &untouched));
  EXPECT_EQ(untouched, CodeLengths{});
}

// Without a binding limit the code is as good as a Huffman code over all 256
// bytes (generate mode's tree); a tighter limit never saves bits.
TEST(CodeLengthsLimitedTest, HuffmanBitsWhereTheLimitDoesNotBind) {
  FrequencyTable fibonacci{};
  fibonacci[0] = 1;
  fibonacci[1] = 1;
  for (int byte = 2; byte < 40; ++byte) fibonacci[byte] = fibonacci[byte - 1] + fibonacci[byte - 2];
  FrequencyTable seenOnce = countsOf(testtext::englishLikeText(20000, 3));
  for (std::int64_t& count : seenOnce) count += 1;
  const FrequencyTable cases[] = {fibonacci, countsOf(testtext::englishLikeText(200000, 9)), seenOnce};
  for (const FrequencyTable& counts : cases) {
    SCOPED_TRACE("case " + std::to_string(&counts - cases));
    EXPECT_EQ(bitsOf(counts, limited(counts, 255)), huffmanBits(counts));
    std::uint64_t looser = bitsOf(counts, limited(counts, 8));
    for (int limit = 9; limit <= 48; ++limit) {
      const std::uint64_t bits = bitsOf(counts, limited(counts, limit));
      EXPECT_LE(bits, looser) << limit;
      looser = bits;
    }
    EXPECT_EQ(looser, huffmanBits(counts));
  }
}

// Bytes the counts never saw share the code space the seen bytes leave, as
// evenly as it allows: two seen bytes take codes of 1 and 2 bits, and the 254
// others 9 or 10 bits, not the limit (nor a chain 255 deep).
TEST(CodeLengthsLimitedTest, UnseenBytesTakeTheShortestCodesLeft) {
  FrequencyTable two{};
  two['a'] = 1;
  two['b'] = 1;
  for (const int limit : {16, 255}) {
    const CodeLengths lengths = limited(two, limit);
    EXPECT_EQ(lengths['a'] + lengths['b'], 3) << limit;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == 'a' || byte == 'b') continue;
      EXPECT_GE(lengths[byte], 9) << byte;
      EXPECT_LE(lengths[byte], 10) << byte;
    }
  }
}

}  // namespace
