// Round trips through the .hz library, and what it refuses while packing.
#include <gtest/gtest.h>

#include <random>

#include "arraytree/treecheck.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

using namespace huff;

namespace {

using huff::HzTreeKind;

// Gives 768 bytes: the values 0 to 255 in ascending order, three times over. Each value has the
// same count, 3, so a tree fitted to this text needs a leaf for every byte.
std::string allBytes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  }
  return bytes;
}

// The seed is fixed and the standard defines what mt19937 yields, so a failing run can be repeated
// on the same bytes. The cast keeps the low 8 bits of each 32-bit number.
std::string randomText(std::size_t size) {
  std::mt19937 random(17);
  std::string text(size, '\0');
  for (char& byte : text) byte = static_cast<char>(random());
  return text;
}

TEST(HzCodec, RoundTripsWithEveryTree) {
  const std::pair<const char*, std::string> texts[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"one byte value", std::string(70000, '\xE9')},
      {"every byte value", allBytes()},
      {"random bytes", randomText(300000)},
      {"English-like text", textOf(testtext::englishLikeText(1 << 21, 4))},
  };
  for (const auto& [what, text] : texts) {
    for (const HzTreeKind kind : {HzTreeKind::Builtin, HzTreeKind::Fitted, HzTreeKind::File}) {
      // Packing and expanding are one expression, so the text is compared only with what its own
      // file gives back. The kind is printed as a number because a failure may belong to one tree
      // only.
      const Expanded outcome = expanded(packed(text, kind));
      EXPECT_FALSE(outcome.result.failed()) << what << ", tree kind " << static_cast<int>(kind);
      EXPECT_SAME_BYTES(outcome.text, text) << what << ", tree kind " << static_cast<int>(kind);
    }
  }
}

TEST(HzCodec, TheStreamSizeIsKnownBeforeCoding) {
  const std::string text = textOf(testtext::englishLikeText(100000, 8));
  for (const HzTreeKind kind : {HzTreeKind::Builtin, HzTreeKind::Fitted}) {
    // packed() checks that the size hzPack gives is the size it wrote.
    EXPECT_GT(packed(text, kind).size(), huff::hzHeaderBytes(kind));
  }
}

TEST(HzCodec, ATreeWithoutALeafForAByteOfTheTextIsRefusedBeforeAnythingIsWritten) {
  // A tree of two leaves, 'a' and 'b'.
  arrayTree tree{};
  arrayTreeInit(&tree);
  // Leaves come first, since a parent is made from the indices of its children; NO_NODE on both
  // sides makes a leaf. The top node is then set by hand, and the check below shows that the tree
  // is sound before it is used.
  const std::int16_t a = arrayTreeNewNode(&tree, NO_NODE, 'a', NO_NODE);
  const std::int16_t b = arrayTreeNewNode(&tree, NO_NODE, 'b', NO_NODE);
  tree.topNode = arrayTreeNewNode(&tree, a, INTERNAL_SYMBOL, b);
  ASSERT_FALSE(arrayTreeCheck(&tree).failed());
  Stream in = streamOf("abc");
  huff::HzTextScan scan;
  ASSERT_FALSE(scanOf(in, &scan).failed());
  // The scan and the packing use the same stream, so it goes back to its start between them.
  std::rewind(in.get());
  Stream out(std::tmpfile());
  std::uint64_t bytes = 0;
  huff::WorkCrew crew(1);
  const huff::Failure result = packOf(in, scan, {HzTreeKind::File, tree}, out.get(), crew, &bytes);
  EXPECT_EQ(result.code, huff::Failed::NoCode);
  // Both 'a' and 'b' have leaves, so 'c' is the byte the failure must name, although two bytes
  // that can be coded come before it.
  EXPECT_EQ(result.symbol, 'c');
  EXPECT_SAME_BYTES(contentsOf(out.get()), "");
}

TEST(HzCodec, ATextThatChangedAfterItsCountingIsRefused) {
  Stream counted = streamOf("abcdef");
  huff::HzTextScan scan;
  ASSERT_FALSE(scanOf(counted, &scan).failed());
  // Longer, shorter, and the same bytes in another order: the same length
  // and counts, so only the checksum of what was coded tells.
  for (const std::string changed : {"abcdefg", "abcde", "abcdfe"}) {
    // Each variant is packed with the scan of "abcdef", which counted 6 bytes; the variants hold
    // 7, 5 and 6.
    Stream in = streamOf(changed);
    Stream out(std::tmpfile());
    std::uint64_t bytes = 0;
    huff::WorkCrew crew(2);
    // The built-in tree codes every byte value in the round trips above, so even the uncounted 'g'
    // must end in Changed and not in NoCode.
    EXPECT_EQ(packOf(in, scan, {HzTreeKind::Builtin, mytree_data}, out.get(), crew, &bytes).code,
              huff::Failed::Changed)
        << changed;
  }
}

TEST(HzCodec, TestingWritesNothingAndStillChecks) {
  const std::string good = packed(textOf(testtext::englishLikeText(40000, 6)), HzTreeKind::Fitted);
  for (const bool damaged : {false, true}) {
    std::string file = good;
    // Flips one bit in the middle and leaves the length as it was. The header must still read
    // without failure in both rounds, so the damage is left for hzExpand to find.
    if (damaged) file[file.size() / 2] = static_cast<char>(file[file.size() / 2] ^ 4);
    Stream in = streamOf(file);
    huff::HzHeader header;
    ASSERT_FALSE(huff::hzReadHeader(in.get(), &header).failed());
    EXPECT_EQ(huff::hzExpand(in.get(), header, nullptr).failed(), damaged);
  }
}

}  // namespace
