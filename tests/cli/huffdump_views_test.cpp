// The huffdump views as a user runs them.  Their figures are checked against
// what huff itself does: the packed sizes of stat against the files huff
// writes, the codes of table against the built-in tree's known codes.
#include <algorithm>
#include <set>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/shipped_tree.h"

namespace {

class ViewsTest : public CliTest {
 protected:
  RunResult huffdump(const std::vector<std::string>& args) { return run("huffdump", args); }
  RunResult huffz(const std::vector<std::string>& args) { return run("huffz", args); }

  // A tree fitted to text by huff's generate mode, and huff's packed file with it.
  void fittedTree(const std::string& text) {
    write("text", text);
    ASSERT_EQ(huff({"text", "fitted.huf", "text.tree", "g"}).status, 0);
    ASSERT_EQ(huff({"text", "builtin.huf"}).status, 0);
  }

  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += unit;
  return text;
}

TEST_F(ViewsTest, StatGivesTheSizesHuffWrites) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  fittedTree(repeated("abcd", 250));
  const std::string fitted = std::to_string(read("fitted.huf").size());
  const std::string builtin = std::to_string(read("builtin.huf").size());
  const RunResult r = huffdump({"stat", "text", "text.tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "text         text\n"
            "size         1000 bytes, 4 byte values\n"
            "entropy      2.000 bits per byte (order 0): at best 250 bytes\n"
            "tree           packed bytes  bits per byte\n"
            "built-in     " + std::string(14 - builtin.size(), ' ') + builtin + "          5.750\n"
            "fitted       " + std::string(14 - fitted.size(), ' ') + fitted + "          2.250  (and 2566 bytes of tree file)\n"
            "text.tree    " + std::string(14 - fitted.size(), ' ') + fitted + "          2.250\n");
}

TEST_F(ViewsTest, StatOfAnEmptyTextAndOfATreeWithoutSomeCodes) {
  write("empty", "");
  const std::vector<std::string> lines = linesOf(huffdump({"stat", "empty"}).out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "size         0 bytes, 0 byte values");
  EXPECT_EQ(lines[2], "entropy      0.000 bits per byte (order 0): at best 0 bytes");
  // The trailer alone.
  EXPECT_EQ(lines[4], "built-in                  1          0.000");

  // A tree file of two leaves has no code for the c's.
  const std::string twoLeaves = bytesOf({0x00, 0x02, 0x03, 0x00, 0x00, 0x00, ' ', 1, 0, 2, 0, 'a', 0xFF, 0xFF, 0xFF,
                                         0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF});
  write("two.tree", twoLeaves + std::string(2566 - twoLeaves.size(), '\xFF'));
  write("abc", "abcc");
  const RunResult r = huffdump({"stat", "abc", "two.tree"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(linesOf(r.out).back(), "two.tree                  -              -  no code for 2 bytes of the text");
}

// stat FILE.hz: each frame's tree, sizes and cost, from the file's own
// headers and what it expands to.  Four bytes of equal counts have an entropy
// of 2 bits a byte: the frame's tree of its own codes them in 2 bits, and the
// fitted tree of a version-1 file (generate mode's, with its tie rules) in 2.25.
TEST_F(ViewsTest, StatOfAnHzFileShowsEachFrameAndWhatItCosts) {
  write("short", repeated("abcd", 5000));
  ASSERT_EQ(huffz({"--one-tree", "short"}).status, 0);
  const std::string head = "frame  tree        text bytes  stream bytes  header  bits per byte  entropy  above bound\n";
  EXPECT_EQ(huffdump({"stat", "short.hz"}).out,
            "file         short.hz\n"
            "version      1 (one stream)\n"
            "original     20000 bytes, CRC-32 d3a059b8\n"
            "packed       8210 bytes (41.0%), the file header 2584 of them\n" + head +
            "    1  fitted           20000          5626       0          2.250    2.000          626\n"
            "total                   20000          5626       0          2.250    2.000          626\n"
            "frames       1: 1 fitted\n"
            "bound        5000 bytes at each frame's order-0 entropy; the file is 3210 bytes above it, 2584 of them "
            "headers\n");
  // As it is: in planes of four, "abcd" would be four runs of one byte.
  write("long", repeated("abcd", 25000));
  ASSERT_EQ(huffz({"--type=u8", "long"}).status, 0);
  const RunResult framed = huffdump({"stat", "long.hz"});
  EXPECT_EQ(framed.status, 0) << framed.err;
  // The frame header: its kind, its length and its three streams' bits in three bytes each, and 34 bytes of
  // code lengths; the streams, a third of the text each, end in bytes of their own.
  EXPECT_EQ(linesOf(framed.out)[5], "    1  own             100000         25002      47          2.000    2.000           49");
  // Given a tree, or as "-" for the built-in one, an .hz file is a text like any other.
  EXPECT_EQ(linesOf(huffdump({"stat", "long.hz", "-"}).out)[0], "text         long.hz");
}

TEST_F(ViewsTest, StatOfAnHzFileAddsUpToTheFile) {
  std::string text = repeated("the quick brown fox jumps over the lazy dog. ", 30000);
  for (std::size_t k = 0; k < 200000; ++k) text += static_cast<char>((k * 2654435761u) >> 13);
  write("mixed", text);
  ASSERT_EQ(huffz({"mixed"}).status, 0);
  const RunResult r = huffdump({"stat", "mixed.hz"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  std::uint64_t textBytes = 0;
  std::uint64_t frameBytes = 0;
  std::set<std::string> trees;
  std::size_t frames = 0;
  for (std::size_t k = 5; k < lines.size() && lines[k].rfind("total", 0) != 0; ++k, ++frames) {
    std::istringstream words(lines[k]);
    std::string number, tree;
    std::uint64_t textOf = 0, stream = 0, header = 0;
    double bits = 0, entropy = 0;
    words >> number >> tree >> textOf >> stream >> header >> bits >> entropy;
    EXPECT_EQ(number, std::to_string(frames + 1));
    EXPECT_GE(bits, entropy) << lines[k];
    trees.insert(tree);
    textBytes += textOf;
    frameBytes += stream + header;
  }
  EXPECT_EQ(textBytes, text.size());
  EXPECT_EQ(frameBytes + 18, read("mixed.hz").size());
  EXPECT_EQ(trees, (std::set<std::string>{"own", "previous"})) << r.out;
  const std::string listed = run("huffz", {"-lv", "mixed.hz"}).out;
  const std::string count = std::to_string(frames);
  EXPECT_NE(listed.find(" " + count + "  "), std::string::npos) << listed;
  const std::string framesLine = "frames       " + count;
  EXPECT_EQ(lines[lines.size() - 2].substr(0, framesLine.size()), framesLine);
}

TEST_F(ViewsTest, StatOfADamagedHzFileSaysWhy) {
  write("long", repeated("abcd", 25000));
  ASSERT_EQ(huffz({"--type=u8", "long"}).status, 0);
  const std::string good = read("long.hz");
  struct Damage {
    const char* what;
    std::string file;
    std::string err;
  };
  std::string crc = good;
  crc[14] = static_cast<char>(crc[14] ^ 1);
  std::string kind = good;
  kind[18] = 7;
  const std::vector<Damage> damages = {
      {"cut short", good.substr(0, 2000), "bad.hz: damaged: the file is cut short\n"},
      {"another CRC-32", crc, "bad.hz: damaged: the CRC-32 of what it expands to is not the one in its header\n"},
      {"a frame kind", kind, "bad.hz: damaged: frame 1 is not sound (its tree kind is unknown)\n"},
      {"bytes after the end", good + "x", "bad.hz: damaged: 1 byte follows the end of the data\n"},
  };
  for (const Damage& damage : damages) {
    write("bad.hz", damage.file);
    const RunResult r = huffdump({"stat", "bad.hz"});
    EXPECT_EQ(r.status, 10) << damage.what;
    EXPECT_EQ(r.err, damage.err) << damage.what;
  }
}

TEST_F(ViewsTest, TableListsTheShortestCodesFirst) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::vector<std::string> lines = linesOf(huffdump({"table"}).out);
  ASSERT_EQ(lines.size(), 257u);
  const std::vector<std::string> first = {
      "byte  char    length  code",     "  32  ' '          3  110",  "  97  'a'          4  0111",
      " 101  'e'          4  1111",     " 105  'i'          4  0001", " 110  'n'          4  0011",
      " 111  'o'          4  0110",     " 115  's'          4  0010", " 116  't'          4  0101",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), first);
  EXPECT_EQ(lines.back(), " 255  '\\xff'     171  00001111" + std::string(163, '0'));

  write("text", "a\n\n\xFF");
  const std::vector<std::string> counted = linesOf(huffdump({"table", "-", "text"}).out);
  EXPECT_EQ(counted[0], "byte  char           count  length  code");
  EXPECT_NE(std::find(counted.begin(), counted.end(), "  10  '\\n'               2       6  100100"), counted.end());
  EXPECT_NE(std::find(counted.begin(), counted.end(), "  97  'a'                1       4  0111"), counted.end());
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

TEST_F(ViewsTest, DotDrawsTheWholeBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::string whole = huffdump({"dot"}).out;
  EXPECT_EQ(whole.substr(0, 18), "digraph huffman {\n");
  EXPECT_EQ(whole.substr(whole.size() - 2), "}\n");
  EXPECT_EQ(occurrences(whole, " -> "), 510u);
  EXPECT_EQ(occurrences(whole, "shape=box, fontsize=9"), 256u);
  EXPECT_NE(whole.find("label=\"' '\\n110\"]"), std::string::npos);
}

TEST_F(ViewsTest, DotDrawsOnlyWhatTheTextUses) {
  fittedTree("\"\\\"\\ab");
  const std::string pruned = huffdump({"dot", "text.tree", "text"}).out;
  EXPECT_EQ(occurrences(pruned, "shape=box, fontsize=9"), 4u) << pruned;
  EXPECT_EQ(occurrences(pruned, "unused"), 1u) << pruned;
  EXPECT_NE(pruned.find("label=\"252 unused\""), std::string::npos) << pruned;
  EXPECT_NE(pruned.find("label=\"'\\\"'\\n"), std::string::npos) << pruned;      // the byte "
  EXPECT_NE(pruned.find("label=\"'\\\\\\\\'\\n"), std::string::npos) << pruned;  // the byte backslash
}

TEST_F(ViewsTest, LengthsDrawsTheHistogramOfTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::vector<std::string> lines = linesOf(huffdump({"lengths"}).out);
  EXPECT_EQ(lines.front(), "length  bytes");
  EXPECT_EQ(lines[1], "     3      1  ###");
  EXPECT_EQ(lines[lines.size() - 2], "16-170    155  one byte at each length");
  EXPECT_EQ(lines.back(), "   171      2  ######");
}

TEST_F(ViewsTest, LengthsDrawsTheHistogramOfATreeOverAText) {
  fittedTree(repeated("abcd", 250));
  EXPECT_EQ(huffdump({"lengths", "text.tree", "text"}).out,
            "length  bytes  of text\n"
            "     2      3   75.00%  ##################################################\n"
            "     3      1   25.00%  #################\n"
            " 4-253    250    0.00%  one unused byte at each length\n"
            "   254      2    0.00%\n");
}

TEST_F(ViewsTest, WrongArgumentsAndFilesThatDoNotServe) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  write("short.tree", "\x01");
  const std::vector<Case> cases = {
      {{"stat"}, "usage: huffdump stat TEXT [TREE] | stat FILE.hz\n", 2},
      {{"table", "a", "b", "c"}, "usage: huffdump table [TREE] [TEXT]\n", 2},
      {{"stat", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"lengths", "-", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"dot", "missing.tree"}, "Read tree FAILED: No such file or directory\n", 10},
      {{"table", "short.tree"}, "Read tree FAILED: the file ends inside its header\n", 10},
  };
  for (const Case& c : cases) {
    const RunResult r = huffdump(c.args);
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

}  // namespace
