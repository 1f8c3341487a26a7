// huff as a user runs it: exact bytes of packed files, exact standard output,
// the message on standard error and the exit status of every failure.
#include <random>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"
#include "support/treefiles.h"

namespace {

// Gives 1024 bytes in four runs of 256, alternately rising and falling, so each value occurs four
// times. Where two runs meet the same byte stands twice: 255 255 after the first run, 0 0 after
// the second.
std::string allByteValues() {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(round % 2 == 0 ? b : 255 - b);
  }
  return bytes;
}

using testsupport::TreeFileEntry;

// Each entry lists Left, the node's byte and Right. A leaf has -1 in both links, and the 32 in the
// inner nodes is not a coded byte. With top left at 0 the first entry listed is the root.
std::string treeFile(const std::vector<TreeFileEntry>& nodes, int top = 0) {
  return testsupport::completeTreeFile(nodes, top);
}

}  // namespace

using HuffTest = CliTest;

TEST_F(HuffTest, NoArgumentsCompressesTheDefaultNames) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  write("comptest.txt", "the");
  const RunResult r = huff({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fixedLines());
  EXPECT_EQ(r.err, "");
  // The last byte counts the valid bits of the byte before it, so this is 8 + 5 = 13 bits. Read
  // from the lowest bit, 0x1A starts with 0101, the built-in code of t.
  EXPECT_SAME_BYTES(read("comptest.huf"), bytesOf({0x1A, 0x1E, 0x05}));
}

TEST_F(HuffTest, KnownPackedBytesWithTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  struct Case {
    std::string text;
    std::string packed;
  };
  // The empty text has no data byte, only the count 8. The byte 0xFF has a code many bytes long,
  // which shows that one code may run across byte borders; its final data byte holds 3 valid bits.
  const std::vector<Case> cases = {
      {"the", bytesOf({0x1A, 0x1E, 0x05})},
      {"", bytesOf({0x08})},
      {std::string(1, '\xFF'), bytesOf({0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03})},
  };
  for (const Case& c : cases) {
    write("in", c.text);
    const RunResult r = huff({"in", "out.huf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_SAME_BYTES(read("out.huf"), c.packed) << "text of " << c.text.size() << " bytes";
  }
}

TEST_F(HuffTest, RoundTripsWithTheBuiltinTree) {
  // All byte values, and sizes across the 1024-byte bit-file buffer and the
  // 10000-byte output buffer.
  const std::vector<std::string> texts = {
      "the", allByteValues(), randomBytes(1023, 1), randomBytes(1025, 2), randomBytes(10000, 3),
      randomBytes(20000, 4), randomBytes(9999, 5), randomBytes(30001, 6),
  };
  for (const std::string& text : texts) {
    write("in", text);
    ASSERT_EQ(huff({"in", "p.huf"}).status, 0);
    // With a fourth argument of x the direction turns: the first name is now the text to write and
    // the second the packed file to read. The empty third argument keeps the place of the tree
    // name and selects the built-in tree.
    const RunResult r = huff({"back", "p.huf", "", "x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fixedLines(">x<\n"));
    EXPECT_SAME_BYTES(read("back"), text) << "text of " << text.size() << " bytes";
  }
}

TEST_F(HuffTest, FourthArgumentChoosesTheMode) {
  write("t", "abc");
  ASSERT_EQ(huff({"t", "p"}).status, 0);
  struct Case {
    std::string mode;
    std::string echo;
  };
  // The empty mode is echoed as a NUL byte between the brackets. The explicit length 4 is needed
  // because a string built from the literal alone would stop at that NUL and hold just ">". The
  // capital G expands like x, whereas a small g generates a tree.
  for (const Case& c : std::vector<Case>{{"x", ">x<\n"}, {"G", ">G<\n"}, {"", std::string(">\0<\n", 4)}}) {
    const RunResult r = huff({"back", "p", "", c.mode});
    EXPECT_EQ(r.status, 0) << c.mode << r.err;
    EXPECT_EQ(r.out, fixedLines(c.echo));
    EXPECT_SAME_BYTES(read("back"), "abc");
  }
  const RunResult extra = huff({"back", "p", "", "x", "ignored", "too"});
  EXPECT_EQ(extra.status, 0);
  EXPECT_EQ(extra.out, fixedLines(">x<\n"));
}

// The packed file of an empty text is the single byte 8 and expands to an
// empty text; every other file shorter than two bytes is refused.
TEST_F(HuffTest, EmptyTextRoundTripsAndOtherShortFilesDoNotExpand) {
  write("empty", "");
  const RunResult packed = huff({"empty", "e.huf"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_SAME_BYTES(read("e.huf"), bytesOf({0x08}));
  const RunResult back = huff({"back", "e.huf", "", "x"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, fixedLines(">x<\n"));
  EXPECT_TRUE(exists("back"));
  EXPECT_SAME_BYTES(read("back"), "");

  // The byte must equal 8 as a whole: 0x88 has the same low four bits and is still refused. A
  // refused file must also leave the earlier text in place, while the accepted one replaces it
  // with an empty text.
  const struct {
    std::string packed;
    int status;
  } cases[] = {
      {bytesOf({0x08}), 0},
      {std::string(), 10},
      {bytesOf({0x07}), 10},
      {bytesOf({0x00}), 10},
      {bytesOf({0x88}), 10},
  };
  for (const auto& c : cases) {
    // The label is the first byte, or -1 for the empty file, which would otherwise read as 0 and
    // look like the case holding a single zero byte.
    SCOPED_TRACE(static_cast<int>(c.packed.size()) == 0 ? -1 : static_cast<unsigned char>(c.packed[0]));
    // Written anew in each round, because the accepted case empties this file and the later cases
    // expect to find its contents.
    write("old", "keep me");
    write("p", c.packed);
    const RunResult r = huff({"old", "p", "", "x"});
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_SAME_BYTES(read("old"), "");
    } else {
      EXPECT_EQ(r.err, "bit open fail: the packed file is shorter than 2 bytes\n");
      EXPECT_SAME_BYTES(read("old"), "keep me");
    }
  }
}

TEST_F(HuffTest, MissingFilesFailWithoutTouchingOutputs) {
  write("old", "keep me");
  const RunResult expand = huff({"old", "missing.huf", "", "x"});
  EXPECT_EQ(expand.status, 10);
  EXPECT_EQ(expand.err, "bit open fail: No such file or directory\n");
  EXPECT_SAME_BYTES(read("old"), "keep me");

  const RunResult compress = huff({"missing.txt", "old"});
  EXPECT_EQ(compress.status, 10);
  EXPECT_EQ(compress.err, "text open fail missing.txt: No such file or directory\n");
  EXPECT_SAME_BYTES(read("old"), "keep me");

  // Here the text exists and the tree is what is missing, so the tree must be read before the
  // packed file is created. The listing also proves that no temporary file stays behind.
  const RunResult tree = huff({"old", "new.huf", "missing.tree"});
  EXPECT_EQ(tree.status, 10);
  EXPECT_EQ(tree.err, "Read tree FAILED: No such file or directory\n");
  EXPECT_FALSE(exists("new.huf"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"old"}));
}

TEST_F(HuffTest, EmptyTreeFileMeansTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  write("t", "the");
  write("empty.tree", "");
  ASSERT_EQ(huff({"t", "p", "empty.tree"}).status, 0);
  EXPECT_SAME_BYTES(read("p"), bytesOf({0x1A, 0x1E, 0x05}));
}

TEST_F(HuffTest, DamagedTreeFilesAreRefusedWithAReason) {
  write("t", "ab");
  struct Case {
    std::string name;
    std::string bytes;
    std::string reasonPart;
  };
  // Links are indexes into 512 entries, so 700 is out of range. The cycle leads from entry 1 back
  // to the root. The cut file keeps its 6-byte header and 18 whole entries of 5 bytes, thus all
  // three used nodes, and is refused all the same. The last case stores its count low byte first:
  // 0x01 + 0x02 * 256 = 513.
  const std::vector<Case> cases = {
      {"one child", treeFile({{1, 32, -1}, {-1, 'a', -1}}), "one child"},
      {"cycle", treeFile({{1, 32, 2}, {0, 32, 2}, {-1, 'b', -1}}), "twice"},
      {"out of range", treeFile({{1, 32, 700}, {-1, 'a', -1}}), "range"},
      {"root leaf", treeFile({{-1, 'a', -1}}), "leaf"},
      {"cut short", treeFile({{1, 32, 2}, {-1, 'a', -1}, {-1, 'b', -1}}).substr(0, 100), "ends"},
      {"count above 512", bytesOf({0x01, 0x02, 0, 0, 0, 0}), "513"},
  };
  for (const Case& c : cases) {
    write("bad.tree", c.bytes);
    const RunResult r = huff({"t", "p", "bad.tree"});
    EXPECT_EQ(r.status, 10) << c.name;
    // Searching backwards from position 0 can match at the start alone, so this checks the prefix;
    // the reason may stand anywhere after it.
    EXPECT_EQ(r.err.rfind("Read tree FAILED: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.reasonPart), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(exists("p")) << c.name;
  }
}

TEST_F(HuffTest, ATreeFileCodesBothWays) {
  // Root with a (0) and an inner node with b (10) and c (11).
  write("abc.tree", treeFile({{1, 32, 2}, {-1, 'a', -1}, {3, 32, 4}, {-1, 'b', -1}, {-1, 'c', -1}}));
  write("t", "abca");
  ASSERT_EQ(huff({"t", "p", "abc.tree"}).status, 0);
  // The bits 0 10 11 0 fill one byte from its lowest bit: 0x1A, 6 valid bits.
  EXPECT_SAME_BYTES(read("p"), bytesOf({0x1A, 0x06}));
  ASSERT_EQ(huff({"back", "p", "abc.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("back"), "abca");

  // A code cut short at the end is completed along Left links: the single bit
  // 1 decodes as 10, that is b.
  write("short", bytesOf({0x01, 0x01}));
  ASSERT_EQ(huff({"back", "short", "abc.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("back"), "b");
}

TEST_F(HuffTest, AByteWithoutALeafIsRefused) {
  write("ab.tree", treeFile({{1, 32, 2}, {-1, 'a', -1}, {-1, 'b', -1}}));
  write("p", "earlier");
  // The bytes a and b have codes, so the third byte, z (122), is what stops the run. The packed
  // file of an earlier run must survive that, and the listing allows no half-written file beside
  // it.
  write("t", "abz");
  const RunResult r = huff({"t", "p", "ab.tree"});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "no code for byte 122: the tree has no leaf for it\n");
  EXPECT_SAME_BYTES(read("p"), "earlier");
  EXPECT_EQ(listing(), (std::vector<std::string>{"ab.tree", "p", "t"}));
}

// Two names of one file are refused, before anything is read or written,
// where the run writes one of them: compressing writes the packed file,
// expanding the text, generating the tree file and the packed file.  Two that
// are both only read lose nothing and run.
TEST_F(HuffTest, NamesOfOneFileAreRefusedWhereOneIsWritten) {
  write("t", "text");
  ASSERT_EQ(std::system(("ln -s t " + shellQuote(path("link"))).c_str()), 0);
  ASSERT_EQ(huff({"t", "p", "s.tree", "g"}).status, 0);
  const std::string tree = read("s.tree");
  const std::string textAndPacked = "the text file and the packed file must be different files\n";
  const std::string textAndTree = "the text file and the tree file must be different files\n";
  const std::string packedAndTree = "the packed file and the tree file must be different files\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"t", "t"}, "same file t: " + textAndPacked},
      {{"t", "link"}, "same file t: " + textAndPacked},
      {{"t", "link", "", "x"}, "same file t: " + textAndPacked},
      {{"t", "p", "t", "x"}, "same file t: " + textAndTree},
      {{"t", "p", "link", "g"}, "same file t: " + textAndTree},
      {{"t", "s.tree", "s.tree"}, "same file s.tree: " + packedAndTree},
      {{"t", "s.tree", "s.tree", "g"}, "same file s.tree: " + packedAndTree},
  };
  for (const auto& c : refused) {
    const RunResult r = huff(c.args);
    EXPECT_EQ(r.status, 10) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_SAME_BYTES(read("t"), "text");
    EXPECT_SAME_BYTES(read("s.tree"), tree);
  }

  // The tree file packed with itself, and then read both as the packed file and as its tree.
  const RunResult packed = huff({"s.tree", "o.huf", "s.tree"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  ASSERT_EQ(huff({"back", "o.huf", "s.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("back"), tree);
  const RunResult expanded = huff({"o.txt", "s.tree", "s.tree", "x"});
  EXPECT_EQ(expanded.status, 0) << expanded.err;
  EXPECT_TRUE(exists("o.txt"));
  EXPECT_SAME_BYTES(read("s.tree"), tree);
}

TEST_F(HuffTest, LongNamesAreHeldInFull) {
  // With .back added the name has 205 characters, still under the 255 that common file systems
  // allow for one name.
  const std::string name(200, 'n');
  write(name, "long names work");
  ASSERT_EQ(huff({name, name + ".huf"}).status, 0);
  ASSERT_EQ(huff({name + ".back", name + ".huf", "", "x"}).status, 0);
  EXPECT_SAME_BYTES(read(name + ".back"), "long names work");
}

// Every argument is a file name, those that look like options too: a file
// named --help is packed.  A text that does not open under such a name gets
// a second line that says so.
TEST_F(HuffTest, ArgumentsThatLookLikeOptionsAreFileNames) {
  const std::string note = "huff takes no options: every argument is a file name (see man huff)\n";
  for (const std::string option : {"--help", "--version", "-h"}) {
    const RunResult r = huff({option});
    EXPECT_EQ(r.status, 10) << option;
    EXPECT_EQ(r.out, fixedLines()) << option;
    EXPECT_EQ(r.err, "text open fail " + option + ": No such file or directory\n" + note);
  }
  EXPECT_EQ(huff({"missing"}).err, "text open fail missing: No such file or directory\n");
  EXPECT_EQ(listing(), std::vector<std::string>{});

  write("--help", "help me");
  const RunResult packed = huff({"--help"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, fixedLines());
  EXPECT_EQ(packed.err, "");
  const RunResult expanded = huff({"--version", "comptest.huf", "", "x"});
  EXPECT_EQ(expanded.status, 0) << expanded.err;
  EXPECT_SAME_BYTES(read("--version"), "help me");
}

TEST_F(HuffTest, WriteFailuresAreReported) {
  // Writes to /dev/full fail with "No space left on device", though opening it works. The text is
  // large so that the failure also meets output that does not fit in one buffer.
  write("t", randomBytes(100000, 7));
  const RunResult full = huff({"t", "/dev/full"});
  EXPECT_EQ(full.status, 10);
  EXPECT_EQ(full.err, "packed write fail /dev/full: No space left on device\n");

  // The expansion needs a sound packed file, so the text is first packed to a real one; then only
  // the write of the text can fail.
  ASSERT_EQ(huff({"t", "p"}).status, 0);
  const RunResult textFull = huff({"/dev/full", "p", "", "x"});
  EXPECT_EQ(textFull.status, 10);
  EXPECT_EQ(textFull.err, "text write fail /dev/full: No space left on device\n");

  const RunResult noFolder = huff({"t", "missing/p"});
  EXPECT_EQ(noFolder.status, 10);
  EXPECT_EQ(noFolder.err, "compress open fail: No such file or directory\n");
}

TEST_F(HuffTest, DeepestTreeWorksOnASmallStack) {
  // An empty text generates the chain tree: codes of up to 255 bits.
  write("empty", "");
  // The mode g writes the tree it generates to the third name, and the runs below load it from
  // there.
  ASSERT_EQ(huff({"empty", "e.huf", "chain.tree", "g"}).status, 0);
  // Using every byte value reaches every leaf, the deepest included. The codes of all 256 values
  // add up to 32895 bits, so four of each make 131580 bits, about 16 times the size of the text.
  const std::string text = allByteValues();
  write("t", text);
  // The limit is in units of 1024 bytes, so the program gets a stack of 1 MiB. It is set in the
  // shell that starts huff and leaves the test process alone.
  const RunResult packed = run("huff", {"t", "p", "chain.tree"}, "ulimit -s 1024;");
  ASSERT_EQ(packed.status, 0) << packed.err;
  const RunResult back = run("huff", {"back", "p", "chain.tree", "x"}, "ulimit -s 1024;");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_SAME_BYTES(read("back"), text);
}
