// huff::Tree: the trees of generate mode and of tree files, saved and loaded
// as the program saves and loads them, with the program's reasons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

namespace {

// Holds the trees of the library against those of the huff program and against fixed codes. Where
// a test runs huff, the same input then goes through huff::Tree, and the saved tree, the packed
// bytes or the error line must be equal. Trees are compared by code strings, by image() or by the
// bytes of their files, and every file goes through the fixture's scratch folder.
class TreeTest : public CliTest {};

// The literal codes belong to the shipped built-in tree, hence the skip ahead of them. Byte 255
// has a code of 171 bits, so a code can be longer than two 64-bit words.
TEST_F(TreeTest, BuiltinCodes) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const huff::Tree tree;
  EXPECT_EQ(tree.code('t'), "0101");
  EXPECT_EQ(tree.code('h'), "10000");
  EXPECT_EQ(tree.code('e'), "1111");
  EXPECT_EQ(huff::Tree::builtin().code(255).size(), 171u);
}

// A tree moved from, by construction or by assignment, still codes as it did.
TEST_F(TreeTest, ATreeMovedFromIsStillTheSameTree) {
  const std::string text = "abracadabra, a fitted tree";
  huff::Tree fitted = huff::Tree::fromText(text);
  // Packed before the first move, so that all three trees are held to what the fitted one gave
  // while it was whole.
  const std::vector<std::uint8_t> packed = huff::encode(text, fitted);
  huff::Tree taken(std::move(fitted));
  huff::Tree assigned;
  assigned = std::move(taken);
  for (const huff::Tree* tree : {&fitted, &taken, &assigned}) {  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(huff::encode(text, *tree), packed);
    EXPECT_EQ(huff::decode(packed, *tree), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
}

// Tree::save of a fitted tree is the file of `huff TEXT PACKED TREE g`, and
// encode with it gives that run's packed file.
TEST_F(TreeTest, FittedTreesAreGenerateModesTrees) {
  const Bytes english = testtext::englishLikeText(200000, 5);
  // The empty text and the text of one repeated byte are the edge cases: neither has two different
  // bytes to pair in a tree.
  for (const Bytes& text : {english, Bytes{}, Bytes(100, 'x')}) {
    write("text", textOf(text));
    const RunResult g = huff({"text", "text.huf", "g.tree", "g"});
    ASSERT_EQ(g.status, 0) << g.err;

    const huff::Tree fitted = huff::Tree::fromText(text);
    fitted.save(path("api.tree"));
    EXPECT_SAME_BYTES(read("api.tree"), read("g.tree")) << text.size();
    EXPECT_SAME_BYTES(textOf(huff::encode(text, fitted)), read("text.huf")) << text.size();

    std::array<std::uint64_t, 256> counts{};
    // A third way to the same tree, with the counts taken by hand instead of by fromText.
    for (std::uint8_t byte : text) ++counts[byte];
    huff::Tree::fromCounts(counts).save(path("counts.tree"));
    EXPECT_SAME_BYTES(read("counts.tree"), read("g.tree"));
  }
  // With fewer than two different bytes there is still a code of one bit: for byte 0 when the text
  // is empty, for 'x' when it is "xx".
  EXPECT_EQ(huff::Tree::fromText(std::string_view("")).code(0), "1");
  EXPECT_EQ(huff::Tree::fromText(std::string_view("xx")).code('x'), "1");
}

TEST_F(TreeTest, CountsBeyondTheBuildsRangeAreRefused) {
  std::array<std::uint64_t, 256> counts{};
  counts[7] = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(huff::Tree::fromCounts(counts).code(7), "1");
  // 2^63 - 1 becomes 2^63, which still fits the unsigned counter without wrapping, so it is
  // fromCounts that has to refuse it.
  counts[7] += 1;
  EXPECT_EQ(errorOf([&] { huff::Tree::fromCounts(counts); }),
            "count of byte 7 is 9223372036854775808: above the largest count, 9223372036854775807");
}

// Every tree file that huff refuses, Tree::load refuses with the line huff prints.
TEST_F(TreeTest, LoadRefusesWhatTheProgramRefusesWithItsReason) {
  write("text", "abc");
  for (const BadTreeFile& bad : badTreeFiles()) {
    write(bad.name, bad.bytes);
    const RunResult run = huff({"text", "text.huf", bad.name});
    ASSERT_EQ(run.status, 10) << bad.name;
    // The exception's text ends without a line break and the program's line has one, so it is
    // added before comparing.
    EXPECT_EQ(errorOf([&] { huff::Tree::load(path(bad.name)); }) + "\n", run.err) << bad.name;
    EXPECT_EQ(run.err, "Read tree FAILED: " + bad.fileReason + "\n");
  }
  const RunResult missing = huff({"text", "text.huf", "missing.tree"});
  EXPECT_EQ(errorOf([&] { huff::Tree::load(path("missing.tree")); }) + "\n", missing.err);
  EXPECT_EQ(missing.err, "Read tree FAILED: No such file or directory\n");
}

// tryLoad refuses what load refuses, with the reason alone, and throws nothing.
TEST_F(TreeTest, TryLoadSaysWhyNot) {
  for (const BadTreeFile& bad : badTreeFiles()) {
    write(bad.name, bad.bytes);
    // Declared anew for each file, so that a reason left from the file before can't pass for this
    // one's.
    std::string whyNot;
    EXPECT_FALSE(huff::Tree::tryLoad(path(bad.name), &whyNot)) << bad.name;
    EXPECT_EQ(whyNot, bad.fileReason);
  }
  std::string whyNot;
  EXPECT_FALSE(huff::Tree::tryLoad(path("missing.tree"), &whyNot));
  EXPECT_EQ(whyNot, "No such file or directory");
  write("three.tree", threeLeafTreeFile());
  const std::optional<huff::Tree> three = huff::Tree::tryLoad(path("three.tree"));
  // An assertion that ends the test, because the next line dereferences the optional.
  ASSERT_TRUE(three);
  EXPECT_EQ(three->image(), huff::Tree::load(path("three.tree")).image());
}

// The counts of samples summed are those of the samples one after another.
TEST_F(TreeTest, CountsOfSamplesAddUp) {
  const Bytes first = testtext::englishLikeText(30000, 7);
  const Bytes second = Bytes(5000, 0x80);
  std::array<std::uint64_t, 256> counts{};
  huff::countBytes(first, counts);
  // countBytes adds to what the array holds and does not clear it, which is what lets samples be
  // summed.
  huff::countBytes(second, counts);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(huff::Tree::fromCounts(counts).image(), huff::Tree::fromText(both).image());
  EXPECT_EQ(counts[0x80], 5000u + static_cast<std::uint64_t>(std::count(first.begin(), first.end(), 0x80)));
}

TEST_F(TreeTest, LoadsOverTheBuiltinTree) {
  write("empty.tree", "");
  const huff::Tree empty = huff::Tree::load(path("empty.tree"));
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(empty.code(static_cast<std::uint8_t>(byte)), huff::Tree::builtin().code(static_cast<std::uint8_t>(byte)));
  }
  write("three.tree", threeLeafTreeFile());
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  EXPECT_EQ(three.code('a'), "0");
  EXPECT_EQ(three.code('c'), "11");
  // A byte without a leaf in the loaded tree has the empty string as its code.
  EXPECT_EQ(three.code('d'), "");
  three.save(path("again.tree"));
  EXPECT_SAME_BYTES(read("again.tree"), threeLeafTreeFile());
}

TEST_F(TreeTest, SaveIsCompleteOrNothing) {
  EXPECT_EQ(errorOf([&] { huff::Tree::builtin().save(path("no/such/folder.tree")); }),
            "can't open file: No such file or directory");
  // The length of 3 is given because a string built from the bare literal would stop at the NUL
  // and name the file "a".
  EXPECT_EQ(errorOf([&] { huff::Tree::builtin().save(std::string("a\0b", 3)); }),
            "bad file name: it holds a NUL byte");
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  const std::string what = errorOf([&] { huff::Tree::builtin().save(path("folder")); });
  // Only the start of the message is checked, as rfind from position 0 finds "can't " nowhere but
  // there.
  EXPECT_EQ(what.rfind("can't ", 0), 0u) << what;
  EXPECT_EQ(listing(), std::vector<std::string>{"folder"});  // no temporary left behind

  // Written after the listing above, which expects the folder to be alone.
  write("kept.tree", "earlier");
  ASSERT_EQ(std::system(("chmod a-w " + shellQuote(dir_)).c_str()), 0);
  // A user such as root can write in spite of the mode bits; the save would then succeed, so the
  // rest is skipped.
  if (access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "running with the right to write anywhere";
  EXPECT_EQ(errorOf([&] { huff::Tree::builtin().save(path("kept.tree")); }), "can't open file: Permission denied");
  EXPECT_SAME_BYTES(read("kept.tree"), "earlier");
}

}  // namespace
