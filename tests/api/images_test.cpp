// Trees carried in memory: the image is the tree file byte for byte, both
// ways, refused where the file is; code lengths stand for canonical trees and
// say when a tree is not one.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

class ImagesTest : public CliTest {};

std::span<const std::uint8_t> bytesOf(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Every byte's code, for comparing trees by what they code.
std::vector<std::string> codesOf(const huff::Tree& tree) {
  std::vector<std::string> codes;
  for (int byte = 0; byte < 256; ++byte) codes.push_back(tree.code(static_cast<std::uint8_t>(byte)));
  return codes;
}

TEST_F(ImagesTest, AnImageIsTheTreeFile) {
  write("three.tree", threeLeafTreeFile());
  const Bytes sample = testtext::englishLikeText(50000, 12);
  const std::pair<const char*, huff::Tree> trees[] = {
      {"builtin", huff::Tree::builtin()},
      {"fitted", huff::Tree::fromText(sample)},
      {"limited", huff::Tree::fromText(sample, {.maxCodeLength = 11})},
      {"loaded", huff::Tree::load(path("three.tree"))},
  };
  for (const auto& [name, tree] : trees) {
    tree.save(path("saved.tree"));
    const Bytes image = tree.image();
    ASSERT_EQ(image.size(), huff::TREE_IMAGE_BYTES);
    EXPECT_SAME_BYTES(textOf(image), read("saved.tree")) << name;
    const huff::Tree back = huff::Tree::fromImage(image);
    EXPECT_EQ(back.image(), image) << name;
    EXPECT_EQ(codesOf(back), codesOf(tree)) << name;
    EXPECT_EQ(huff::decode(sample, back), huff::decode(sample, tree)) << name;  // any bytes decode
  }
  // Over the built-in tree, as a load: no bytes at all are the built-in tree.
  EXPECT_EQ(codesOf(huff::Tree::fromImage({})), codesOf(huff::Tree::builtin()));
}

// Every image that Tree::load refuses, fromImage refuses, in words of its own.
TEST_F(ImagesTest, BadImagesAreRefusedAsTheFilesAre) {
  for (const BadTreeFile& bad : badTreeFiles()) {
    EXPECT_EQ(errorOf([&] { huff::Tree::fromImage(bytesOf(bad.bytes)); }), "bad tree image: " + bad.imageReason);
  }
}

TEST_F(ImagesTest, CodeLengthsStandForCanonicalTrees) {
  const Bytes sample = testtext::englishLikeText(50000, 13);
  for (const int limit : {8, 12, 16, 255}) {
    const huff::Tree limited = huff::Tree::fromText(sample, {.maxCodeLength = limit});
    const auto lengths = limited.codeLengths();
    ASSERT_TRUE(lengths.has_value()) << limit;
    for (int byte = 0; byte < 256; ++byte) {
      EXPECT_EQ((*lengths)[static_cast<std::size_t>(byte)], limited.code(static_cast<std::uint8_t>(byte)).size());
    }
    const huff::Tree back = huff::Tree::fromCodeLengths(*lengths);
    EXPECT_EQ(back.image(), limited.image()) << limit;
    EXPECT_EQ(back.codeLengths(), lengths);
  }
  // A tree file may hold a canonical tree too: 'a' "0", 'b' "10", 'c' "11".
  write("three.tree", threeLeafTreeFile());
  std::array<std::uint8_t, 256> three{};
  three['a'] = 1;
  three['b'] = 2;
  three['c'] = 2;
  EXPECT_EQ(huff::Tree::load(path("three.tree")).codeLengths(), three);
  EXPECT_EQ(codesOf(huff::Tree::fromCodeLengths(three)), codesOf(huff::Tree::load(path("three.tree"))));
}

TEST_F(ImagesTest, TreesThatAreNotCanonicalHaveNoCodeLengths) {
  std::string swapped = threeLeafTreeFile();
  swapped[6 + 5 * 3] = 'c';  // 'c' is "10" and 'b' "11": the lengths would give them the other way round
  swapped[6 + 5 * 4] = 'b';
  std::string twice = threeLeafTreeFile();
  twice[6 + 5 * 4] = 'b';  // 'b' at two leaves
  const std::pair<const char*, huff::Tree> trees[] = {
      {"builtin", huff::Tree::builtin()},
      {"generate mode's", huff::Tree::fromText(testtext::englishLikeText(50000, 14))},
      {"swapped", huff::Tree::fromImage(bytesOf(swapped))},
      {"a byte twice", huff::Tree::fromImage(bytesOf(twice))},
  };
  for (const auto& [name, tree] : trees) EXPECT_EQ(tree.codeLengths(), std::nullopt) << name;
}

TEST_F(ImagesTest, LengthsThatMakeNoTreeAreRefused) {
  const auto lengthsOf = [](std::initializer_list<std::pair<int, int>> codes) {
    std::array<std::uint8_t, 256> lengths{};
    for (const auto& [byte, length] : codes) lengths[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(length);
    return lengths;
  };
  const std::array<std::uint8_t, 256> cases[] = {
      lengthsOf({}),                                 // no code
      lengthsOf({{'a', 1}}),                         // one code
      lengthsOf({{'a', 1}, {'b', 2}}),               // "11" has no code
      lengthsOf({{'a', 1}, {'b', 1}, {'c', 1}}),     // three codes of one bit
  };
  for (const auto& lengths : cases) {
    EXPECT_EQ(errorOf([&] { huff::Tree::fromCodeLengths(lengths); }).rfind("bad code lengths: ", 0), 0u);
  }
  const Bytes shortSpan(255, 8);
  EXPECT_EQ(errorOf([&] { huff::Tree::fromCodeLengths(shortSpan); }), "bad code lengths: 255 of them, not 256");
  const Bytes eightBits(256, 8);
  EXPECT_EQ(huff::Tree::fromCodeLengths(eightBits).code(5), "00000101");
}

}  // namespace
