// Generate mode as a user runs it: the tree file it saves, the compression
// that follows, and its failures.
#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

using GenerateTest = CliTest;

// A text of several of the engine's blocks, with a hundred and more distinct
// bytes of very different counts: a tree with codes of many lengths.
TEST_F(GenerateTest, TreeOfALargeTextRoundTrips) {
  const std::vector<std::uint8_t> bytes = testtext::englishLikeText(std::size_t{3} << 20);
  const std::string text(bytes.begin(), bytes.end());
  write("english.txt", text);
  const RunResult g = huff({"english.txt", "english.huf", "english.tree", "g"});
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(g.out, fixedLines(">g<\n") + "Saved tree\n");
  EXPECT_EQ(read("english.tree").size(), 2566u);
  EXPECT_LT(read("english.huf").size(), text.size() * 6 / 10);
  const RunResult x = huff({"english.back", "english.huf", "english.tree", "x"});
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_SAME_BYTES(read("english.back"), text);
}

TEST_F(GenerateTest, SameTextGivesTheSameTreeFile) {
  write("t", "abracadabra, a text with a few repeated letters");
  ASSERT_EQ(huff({"t", "p1", "tree1", "g"}).status, 0);
  ASSERT_EQ(huff({"t", "p2", "tree2", "gx"}).status, 0);
  EXPECT_SAME_BYTES(read("tree1"), read("tree2"));
  EXPECT_SAME_BYTES(read("p1"), read("p2"));
  // The byte of the free node 511 is 0, so the file's last entry is fixed.
  EXPECT_SAME_BYTES(read("tree1").substr(6 + 511 * 5), std::string("\0\xFF\xFF\xFF\xFF", 5));
}

TEST_F(GenerateTest, EmptyTextGivesTheChainTree) {
  write("empty", "");
  const RunResult r = huff({"empty", "p", "chain.tree", "g"});
  ASSERT_EQ(r.status, 0);
  const std::string tree = read("chain.tree");
  ASSERT_EQ(tree.size(), 2566u);
  // count 512, firstFreeNode 511, topNode 0; node 0 is internal with Left 1, Right 510.
  EXPECT_EQ(tree.substr(0, 11), std::string("\x00\x02\xFF\x01\x00\x00\x20\x01\x00\xFE\x01", 11));
  EXPECT_SAME_BYTES(read("p"), "\x08");
}

TEST_F(GenerateTest, MissingTextEndsWithStatusTwo) {
  const RunResult r = huff({"missing.txt", "p", "tree", "g"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, fixedLines(">g<\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists("tree"));
  EXPECT_FALSE(exists("p"));

  ASSERT_EQ(std::system(("mkdir " + shellQuote(path("folder"))).c_str()), 0);
  const RunResult folder = huff({"folder", "p", "tree", "g"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "generate read fail folder: Is a directory\n");
  EXPECT_FALSE(exists("tree"));
}

TEST_F(GenerateTest, EmptyTreeNameFailsTheSaveAndUsesTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  write("t", "the");
  const RunResult r = huff({"t", "p", "", "g"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fixedLines(">g<\n") + "mySaved tree FAILED\n");
  EXPECT_EQ(r.err, "can't open file: No such file or directory\n");
  EXPECT_SAME_BYTES(read("p"), bytesOf({0x1A, 0x1E, 0x05}));
}

// "Saved tree" is printed before the compression, as the order of the output
// lines has it; when the compression then fails, the tree file is not
// replaced after all, and standard error says so under the failure.  A tree
// written directly (a device) has gone out and is not taken back.
TEST_F(GenerateTest, FailedCompressionSaysTheTreeFileWasLeftAsItWas) {
  write("t.txt", "some text\n");
  const std::string leftAsItWas = "tree file t.tree left as it was: it is saved only together with its packed file\n";
  const RunResult r = huff({"t.txt", "no/p.huf", "t.tree", "g"});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.out, fixedLines(">g<\n") + "Saved tree\n");
  EXPECT_EQ(r.err, "compress open fail: No such file or directory\n" + leftAsItWas);
  EXPECT_FALSE(exists("t.tree"));

  const RunResult direct = huff({"t.txt", "no/p.huf", "/dev/null", "g"});
  EXPECT_EQ(direct.status, 10);
  EXPECT_EQ(direct.out, fixedLines(">g<\n") + "Saved tree\n");
  EXPECT_EQ(direct.err, "compress open fail: No such file or directory\n");
}
