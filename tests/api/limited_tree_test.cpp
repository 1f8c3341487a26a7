// Trees with a limit on their code lengths: every byte value coded within the
// limit, the size bound a message keeps to, round trips through encode and
// decode and through the huff program with the saved tree, and the limits
// that are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

class LimitedTreeTest : public CliTest {};

std::size_t longestCode(const huff::Tree& tree) {
  std::size_t longest = 0;
  for (int byte = 0; byte < 256; ++byte) longest = std::max(longest, tree.code(static_cast<std::uint8_t>(byte)).size());
  return longest;
}

std::size_t shortestCode(const huff::Tree& tree) {
  std::size_t shortest = SIZE_MAX;
  for (int byte = 0; byte < 256; ++byte) shortest = std::min(shortest, tree.code(static_cast<std::uint8_t>(byte)).size());
  return shortest;
}

// A text that generate mode's tree codes in a chain: byte k about 2^-(k+1) of it.
Bytes halvingText() {
  Bytes text;
  for (int byte = 0; byte < 20; ++byte) text.insert(text.end(), std::size_t{1} << (20 - byte), static_cast<std::uint8_t>(byte));
  return text;
}

TEST_F(LimitedTreeTest, EveryByteHasACodeWithinTheLimit) {
  const Bytes samples[] = {testtext::englishLikeText(100000, 3), halvingText(), Bytes(1000, 'x'), Bytes{}};
  for (const Bytes& sample : samples) {
    for (const int limit : {8, 9, 16, 40, 255}) {
      const huff::Tree tree = huff::Tree::fromText(sample, {.maxCodeLength = limit});
      SCOPED_TRACE(std::to_string(sample.size()) + " bytes, limit " + std::to_string(limit));
      EXPECT_GE(shortestCode(tree), 1u);
      EXPECT_LE(longestCode(tree), static_cast<std::size_t>(limit));
    }
    const huff::Tree eight = huff::Tree::fromText(sample, {.maxCodeLength = 8});
    EXPECT_EQ(shortestCode(eight), 8u);
    EXPECT_EQ(longestCode(eight), 8u);
  }
  // The default limit is 16; generate mode's tree of the same sample goes deep.
  const Bytes halving = halvingText();
  EXPECT_EQ(longestCode(huff::Tree::fromText(halving, huff::TreeOptions{})), 16u);
  EXPECT_EQ(longestCode(huff::Tree::fromText(halving)), 255u);
  EXPECT_EQ(huff::Tree::fromText(halving, {.maxCodeLength = 255}).code(5).size(), 6u);
}

// Any message, whatever bytes it holds, packs into at most
// ceil(size * limit / 8) + 1 bytes and decodes back, also through the buffers
// of the caller; the tree saved is one the huff program codes and expands with
// to the same bytes, and loads back as the same codes.
TEST_F(LimitedTreeTest, MessagesRoundTripWithinTheirBound) {
  const Bytes sample = testtext::englishLikeText(200000, 11);
  const huff::Tree tree = huff::Tree::fromText(sample, {.maxCodeLength = 12});
  const std::string random = randomBytes(5000, 4);
  const Bytes messages[] = {Bytes{}, Bytes(40, 0xFE), bytesFrom(random), bytesFrom(letterText(3000, 2)),
                            Bytes(sample.begin(), sample.begin() + 777)};
  for (const Bytes& message : messages) {
    const Bytes packed = huff::encode(message, tree);
    EXPECT_LE(packed.size(), (message.size() * 12 + 7) / 8 + 1) << message.size();
    EXPECT_LE(packed.size(), huff::encodedSizeBound(message.size(), tree));
    ASSERT_EQ(huff::decode(packed, tree), message) << message.size();
    Bytes back(message.size());
    ASSERT_EQ(huff::decodeTo(packed, tree, back), message.size());
    EXPECT_EQ(back, message);
  }
  EXPECT_EQ(huff::encode(Bytes(40, 0xFE), tree).size(), 61u);  // 40 codes of at most 12 bits

  tree.save(path("limited.tree"));
  write("text", random);
  const RunResult compress = huff({"text", "text.huf", "limited.tree"});
  ASSERT_EQ(compress.status, 0) << compress.err;
  EXPECT_SAME_BYTES(read("text.huf"), textOf(huff::encode(bytesFrom(random), tree)));
  const RunResult expand = huff({"back", "text.huf", "limited.tree", "x"});
  ASSERT_EQ(expand.status, 0) << expand.err;
  EXPECT_SAME_BYTES(read("back"), random);
  const huff::Tree loaded = huff::Tree::load(path("limited.tree"));
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(loaded.code(static_cast<std::uint8_t>(byte)), tree.code(static_cast<std::uint8_t>(byte))) << byte;
  }
}

// Counts and the text they count give the same tree, in the string form too.
// The tree is canonical: the commonest byte has the shortest code, the first
// byte of the shortest length the code of all 0 bits, the last byte of the
// longest length that of all 1 bits.
TEST_F(LimitedTreeTest, CountsAndTextGiveTheSameCanonicalTree) {
  const std::string text = "she sells sea shells by the sea shore";
  std::array<std::uint64_t, 256> counts{};
  for (const char byte : text) ++counts[static_cast<unsigned char>(byte)];
  huff::Tree::fromCounts(counts, {.maxCodeLength = 10}).save(path("counts.tree"));
  huff::Tree::fromText(text, {.maxCodeLength = 10}).save(path("text.tree"));
  huff::Tree::fromText(bytesFrom(text), {.maxCodeLength = 10}).save(path("bytes.tree"));
  EXPECT_SAME_BYTES(read("counts.tree"), read("text.tree"));
  EXPECT_SAME_BYTES(read("bytes.tree"), read("text.tree"));

  const huff::Tree tree = huff::Tree::fromText(text, {.maxCodeLength = 10});
  const std::size_t shortest = shortestCode(tree);
  const std::size_t longest = longestCode(tree);
  EXPECT_EQ(tree.code('s').size(), shortest);
  int first = 255;
  int last = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const std::size_t length = tree.code(static_cast<std::uint8_t>(byte)).size();
    if (length == shortest) first = std::min(first, byte);
    if (length == longest) last = byte;
  }
  EXPECT_EQ(tree.code(static_cast<std::uint8_t>(first)), std::string(shortest, '0'));
  EXPECT_EQ(tree.code(static_cast<std::uint8_t>(last)), std::string(longest, '1'));
}

TEST_F(LimitedTreeTest, LimitsOutsideTheRangeAreRefused) {
  const std::pair<int, std::string> cases[] = {
      {7, "maxCodeLength is 7: below 8, the shortest limit that codes all 256 bytes"},
      {0, "maxCodeLength is 0: below 8, the shortest limit that codes all 256 bytes"},
      {-1, "maxCodeLength is -1: below 8, the shortest limit that codes all 256 bytes"},
      {256, "maxCodeLength is 256: above 255, the longest code a tree holds"},
  };
  for (const auto& [limit, message] : cases) {
    EXPECT_EQ(errorOf([&] { huff::Tree::fromText(std::string_view("abc"), {.maxCodeLength = limit}); }), message);
    EXPECT_EQ(errorOf([&] { huff::Tree::fromCounts({}, {.maxCodeLength = limit}); }), message);
  }
  std::array<std::uint64_t, 256> counts{};
  counts[9] = std::uint64_t{1} << 63;
  EXPECT_EQ(errorOf([&] { huff::Tree::fromCounts(counts, {}); }),
            "count of byte 9 is 9223372036854775808: above the largest count, 9223372036854775807");
}

}  // namespace
